#include "windows/ScreenPlacement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "windows/logic/WindowPlacementLogic.h"

namespace kovra {
namespace {

// The step between cascaded windows: about a title bar's height.
constexpr int kCascadeStep = 28;

QRect AvailableArea(const QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The window system's frame around the window: known once it has been
// shown; before that a typical title bar and border are assumed, so that a
// fitted window does not end with its frame off the screen.
QMargins FrameMargins(const QWidget* window) {
  if (window->isVisible() && window->windowHandle() != nullptr)
    return window->windowHandle()->frameMargins();
  return {4, 28, 4, 4};
}

TRect Rect(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

// Puts the window's frame at `frame`, fitted into the area.
void PlaceFrame(QWidget* window, TRect frame) {
  const QRect area = AvailableArea(window);
  if (area.isEmpty()) return;
  const QMargins m = FrameMargins(window);
  const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
  const TRect fitted = FitToArea(frame, Rect(area), minimum.width() + m.left() + m.right(),
                                 minimum.height() + m.top() + m.bottom());
  window->resize(fitted.width - m.left() - m.right(), fitted.height - m.top() - m.bottom());
  window->move(fitted.left, fitted.top);
}

TRect Frame(const QWidget* window) {
  const QMargins m = FrameMargins(window);
  return {window->x(), window->y(), window->width() + m.left() + m.right(),
          window->height() + m.top() + m.bottom()};
}

}  // namespace

void FitToScreen(QWidget* window) {
  PlaceFrame(window, Frame(window));
}

void CentreOnScreen(QWidget* window) {
  const QRect area = AvailableArea(window);
  TRect frame = Frame(window);
  frame.left = area.x() + (area.width() - frame.width) / 2;
  frame.top = area.y() + (area.height() - frame.height) / 2;
  PlaceFrame(window, frame);
}

void CascadeAfter(QWidget* window, const QWidget* previous) {
  const TRect frame = Frame(window);
  PlaceFrame(window, kovra::CascadeAfter(Frame(previous), frame.width, frame.height,
                                         Rect(AvailableArea(window)), kCascadeStep));
}

}  // namespace kovra
