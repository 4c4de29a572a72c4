// Where KovraEdit's windows open: inside the screen's available area (what
// the panels and docks leave free), also when a large font scale makes a
// window bigger than the screen.
#pragma once

class QWidget;

namespace kovra {

// Shrinks the window, title bar and border included, to the available area
// of its screen where it is larger, down to the window's minimum size.
void FitIntoScreen(QWidget* window);

// Centres the window in the available area of its screen; a window larger
// than the area keeps its top left corner (and so its title bar and menu)
// inside it.
void CentreOnScreen(QWidget* window);

}  // namespace kovra
