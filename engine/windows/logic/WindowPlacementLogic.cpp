/*
 * Computes window frames and button row layouts as plain rectangles, with no widgets involved.
 * FitToArea limits the size first and then the position, and CascadeAfter steps on from the
 * previous window's frame. Both TButtonRow methods rely on Pieces, which flattens the row into gap
 * and width pieces for Spans to scale.
 */
#include "windows/logic/WindowPlacementLogic.h"

#include <algorithm>

namespace kovra {

TRect FitToArea(TRect frame, TRect area, int32_t min_width, int32_t min_height) {
  // The minimum size is applied last, so it beats the area: a width of 300 in an area 200 wide
  // with a minimum of 250 gives 250.
  frame.width = std::max(std::min(frame.width, area.width), min_width);
  frame.height = std::max(std::min(frame.height, area.height), min_height);
  // Right and bottom edges first, then the left and top ones win.
  frame.left = std::min(frame.left, area.left + area.width - frame.width);
  frame.top = std::min(frame.top, area.top + area.height - frame.height);
  // Frame 250 wide at left 50 in an area from 0 that is 200 wide: the first step gives -50 and
  // this one gives 0.
  frame.left = std::max(frame.left, area.left);
  frame.top = std::max(frame.top, area.top);
  return frame;
}

TRect CascadeAfter(TRect previous, int32_t width, int32_t height, TRect area, int32_t step) {
  TRect next{previous.left + step, previous.top + step, width, height};
  // The bottom edge is tested first, so a frame that would pass both edges goes back to the top
  // left corner.
  if (next.top + height > area.top + area.height) {
    next.left = area.left;
    next.top = area.top;
  } else if (next.left + width > area.left + area.width) {
    // Too wide to step right: down only, against the right edge.
    next.left = std::max(area.left, area.left + area.width - width);
  }
  return next;
}

namespace {

// The row as alternating gaps and widths: gap, width, gap, ..., width, gap.
struct TPieces {
  std::vector<int32_t> laid_out;
  std::vector<int32_t> minimum;
};

TPieces Pieces(const TButtonRow& row) {
  TPieces p;
  int32_t right = 0;
  for (size_t i = 0; i < row.laid_out.size(); ++i) {
    const TSpan& s = row.laid_out[i];
    const int32_t gap = s.left - right;
    p.laid_out.push_back(gap);
    p.minimum.push_back(std::min(gap, row.min_gap));
    p.laid_out.push_back(s.width);
    // Controls past the end of min_widths get a minimum of 0, and a piece already smaller than its
    // minimum keeps its laid-out size.
    p.minimum.push_back(std::min(s.width, i < row.min_widths.size() ? row.min_widths[i] : 0));
    right = s.left + s.width;
  }
  const int32_t margin = row.laid_out_width - right;
  p.laid_out.push_back(margin);
  p.minimum.push_back(std::min(margin, row.min_gap));
  return p;
}

}  // namespace

int32_t TButtonRow::RowMinimumWidth() const {
  int32_t sum = 0;
  for (int32_t m : Pieces(*this).minimum) sum += m;
  return sum;
}

std::vector<TSpan> TButtonRow::Spans(int32_t width) const {
  if (width >= laid_out_width) return laid_out;
  const TPieces p = Pieces(*this);
  const int64_t minimum = RowMinimumWidth();
  // Kept at 1 or more so that the division below is safe when the laid-out width equals the
  // minimum.
  const int64_t slack = std::max<int64_t>(laid_out_width - minimum, 1);
  // At or below the minimum, `extra` is 0 and every piece takes its minimum size.
  const int64_t extra = std::clamp<int64_t>(width - minimum, 0, slack);
  std::vector<TSpan> spans;
  int32_t x = 0;
  for (size_t i = 0; i + 1 < p.laid_out.size(); i += 2) {
    auto size = [&](size_t k) {
      return p.minimum[k] +
             static_cast<int32_t>((int64_t{p.laid_out[k] - p.minimum[k]} * extra) / slack);
    };
    // `x` moves past the gap before the control and then past the control; the final margin piece
    // is never used.
    x += size(i);
    const int32_t w = size(i + 1);
    spans.push_back({x, w});
    x += w;
  }
  return spans;
}

}  // namespace kovra
