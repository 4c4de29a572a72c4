// Places the engine's windows on the screen: centred, cascaded after another
// window, and always fitted into the screen's available area (a window
// larger than the screen is made smaller, down to its minimum size).
#pragma once

class QWidget;

namespace kovra {

// Resizes and moves the top-level window so that its frame lies in the
// available area of its screen.
void FitToScreen(QWidget* window);
// Centres the window in the available area, fitted into it.
void CentreOnScreen(QWidget* window);
// Places the window one step down and to the right of `previous` (see
// kovra::CascadeAfter in WindowPlacementLogic.h), fitted.
void CascadeAfter(QWidget* window, const QWidget* previous);

}  // namespace kovra
