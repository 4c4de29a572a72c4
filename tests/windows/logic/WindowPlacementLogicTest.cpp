// Windows kept inside the screen, cascading windows, and a button row that
// narrows toward its buttons' own widths.
#include "windows/logic/WindowPlacementLogic.h"

#include <gtest/gtest.h>

namespace kovra {

// Failures print a rectangle as left,top widthxheight.
void PrintTo(const TRect& r, std::ostream* os) {
  *os << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

namespace {

// FitToArea shrinks the frame to the area but not below the minimums, then moves it inside. For
// example, 900 + 957 passes 1280, so left becomes 1280 − 957 = 323 and top becomes 1024 − 683 =
// 341. A minimum wider than the area is kept, and the frame sits at the area's top left.
TEST(FitToAreaTest, KeepsTheFrameInsideTheArea) {
  const TRect area{0, 0, 1280, 1024};
  struct Case {
    const char* what;
    TRect frame;
    int32_t min_width, min_height;
    TRect fitted;
  } const cases[] = {
      {"fits already", {100, 50, 957, 683}, 0, 0, {100, 50, 957, 683}},
      {"too wide", {-41, 0, 1362, 700}, 0, 0, {0, 0, 1280, 700}},
      {"past the right and bottom", {900, 800, 957, 683}, 0, 0, {323, 341, 957, 683}},
      {"above and left", {-20, -30, 400, 300}, 0, 0, {0, 0, 400, 300}},
      {"minimum wins, top left kept", {300, 300, 1500, 1200}, 1400, 100, {0, 0, 1400, 1024}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitToArea(c.frame, area, c.min_width, c.min_height), c.fitted);
  }
  // An area that does not start at 0, 0 (a panel on the left or top).
  EXPECT_EQ(FitToArea({0, 0, 2000, 500}, {64, 32, 1216, 992}, 0, 0), (TRect{64, 32, 1216, 500}));
}

TEST(CascadeTest, StepsDownRightAndWrapsAtTheBottom) {
  const TRect area{0, 0, 1280, 1024};
  // Each step moves 28 right and down. A frame passing the bottom starts again at the area's top
  // left, since 320 + 28 + 683 = 1031 > 1024. One passing only the right edge is held flush with
  // it: 300 + 28 + 957 > 1280 gives left 323.
  EXPECT_EQ(CascadeAfter({161, 170, 957, 683}, 957, 683, area, 28), (TRect{189, 198, 957, 683}));
  EXPECT_EQ(CascadeAfter({300, 320, 957, 683}, 957, 683, area, 28), (TRect{0, 0, 957, 683}));
  EXPECT_EQ(CascadeAfter({300, 300, 957, 683}, 957, 683, area, 28), (TRect{323, 328, 957, 683}));
  EXPECT_EQ(CascadeAfter({0, 100, 1280, 683}, 1280, 683, area, 28), (TRect{0, 128, 1280, 683}));
  EXPECT_EQ(CascadeAfter({0, 300, 957, 683}, 957, 683, area, 28), (TRect{28, 328, 957, 683}));
}

TEST(ButtonRowTest, NarrowsInProportionDownToTheButtonsOwnWidths) {
  TButtonRow row;
  row.laid_out = {{27, 169}, {296, 177}, {528, 177}, {736, 281}};
  row.min_widths = {70, 70, 80, 160};
  row.laid_out_width = 1027;
  row.min_gap = 6;
  // Four buttons leave five gaps: one before each button and one after the last.
  EXPECT_EQ(row.RowMinimumWidth(), 70 + 70 + 80 + 160 + 5 * 6);
  // At or above the laid-out width the designed spans come back unchanged.
  EXPECT_EQ(row.Spans(1027), row.laid_out);
  EXPECT_EQ(row.Spans(1400), row.laid_out);
  // At the minimum each button has its own width with min_gap between: 6, then 6 + 70 + 6 = 82,
  // and so on to 244 + 160 + 6 = 410.
  const std::vector<TSpan> narrowest = {{6, 70}, {82, 70}, {158, 80}, {244, 160}};
  EXPECT_EQ(row.Spans(row.RowMinimumWidth()), narrowest);
  EXPECT_EQ(row.Spans(200), narrowest);
  // Between the two ends every button keeps its minimum, no two buttons touch and the row fits the
  // width.
  for (int32_t width = row.RowMinimumWidth(); width <= 1027; width += 37) {
    SCOPED_TRACE(width);
    const std::vector<TSpan> spans = row.Spans(width);
    int32_t right = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_GE(spans[i].width, row.min_widths[i]);
      EXPECT_GE(spans[i].left, right + 1);
      right = spans[i].left + spans[i].width;
    }
    EXPECT_LE(right, width);
  }
}

}  // namespace
}  // namespace kovra
