// Where the engine's windows go on the screen, apart from the widgets: a
// window kept inside the screen's available area, manager windows opened
// one after another cascading down and to the right, and a row of buttons
// that narrows, below its laid-out width, toward the buttons' own widths.
#pragma once

#include <cstdint>
#include <vector>

namespace kovra {

struct TRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;

  bool operator==(const TRect&) const = default;
};

// The window's frame fitted into the area: no wider or higher than the area
// (but not below the window's minimum size), then moved so that it lies
// inside the area. A window that cannot fit keeps its top left corner in
// the area, so that its title bar and menu stay reachable.
TRect FitToArea(TRect frame, TRect area, int32_t min_width, int32_t min_height);

// The frame of a window opened after the one at `previous`: one step down
// and to the right of it; only down (against the right edge) where it would
// pass the area's right edge; back at the area's top left corner where it
// would pass the bottom edge.
TRect CascadeAfter(TRect previous, int32_t width, int32_t height, TRect area, int32_t step);

// One control of a row: its left edge and its width.
struct TSpan {
  int32_t left = 0;
  int32_t width = 0;

  bool operator==(const TSpan&) const = default;
};

// A row of controls laid out for a window `laid_out_width` wide, left to right.
// At that width and wider the row is as laid out. Narrower, every gap
// (including the margins at both ends) shrinks toward `min_gap` and every
// control toward its minimum width, all in the same proportion, so that the
// row is at its minimum at RowMinimumWidth and below.
struct TButtonRow {
  std::vector<TSpan> laid_out;
  std::vector<int32_t> min_widths;
  int32_t laid_out_width = 0;
  int32_t min_gap = 0;

  int32_t RowMinimumWidth() const;
  std::vector<TSpan> Spans(int32_t width) const;
};

}  // namespace kovra
