/*
 * Keeps a window inside the free area of its screen. FitIntoScreen shrinks the window where its
 * framed size overflows that area, and CentreOnScreen moves the frame's corner so that the framed
 * window sits in the middle. Both take the area of the window's screen, or of the primary screen,
 * and do nothing when no area is known. The frame margins are the gap between frame geometry and
 * client geometry, so they are zero until the window has been shown.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kovra {
namespace {

QRect AvailableArea(const QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The title bar and border around the window's content; none is known
// before the window has been shown once.
QMargins Frame(const QWidget* window) {
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

}  // namespace

void FitIntoScreen(QWidget* window) {
  const QRect area = AvailableArea(window);
  if (area.isEmpty()) return;
  // Client size is compared with the area less the frame: an area of 1920x1040 with margins 1, 30,
  // 1, 1 leaves room for 1918x1009.
  const QSize room = area.size().shrunkBy(Frame(window));
  const QSize size = window->size();
  if (size.width() <= room.width() && size.height() <= room.height()) return;
  // The minimum size wins over the room, so a window with a large minimum can still overflow the
  // area.
  window->resize(std::max(std::min(size.width(), room.width()), window->minimumWidth()),
                 std::max(std::min(size.height(), room.height()), window->minimumHeight()));
}

void CentreOnScreen(QWidget* window) {
  const QRect area = AvailableArea(window);
  if (area.isEmpty()) return;
  const QSize outer = window->size().grownBy(Frame(window));
  // With an area of 1920x1040 at 0,0 and an outer size of 802x631, the corner is (960-401,
  // 520-315) = (559, 205).
  QPoint corner = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
  // If the outer height is 1200 in that area, y = 520-600 = -80, and this clamp raises it to 0.
  corner.setX(std::max(corner.x(), area.left()));
  corner.setY(std::max(corner.y(), area.top()));
  window->move(corner);  // the frame's corner
}

}  // namespace kovra
