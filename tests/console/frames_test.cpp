// Frames, rules and lines: their characters, where they land, and the clamping of boxes.
#include "console_fixture.h"
#include "tests/support/screen_names.h"

namespace console_test {
namespace {

using namespace testsupport::cells;

// Draws boxes, rules and lines on the test screen and compares the rows that result with strings
// built from the line-drawing characters. Row reads a whole row or an inclusive span of columns,
// and many expected strings take in a blank cell on either side, so a frame that is shifted or too
// wide fails as well. Where one test draws on the same rows again, it clears the screen first.
class FramesTest : public ConsoleTest {};

TEST_F(FramesTest, FullScreenDoubleFrameEndsInColumn79WithoutScrolling) {
  console::PutAt(10, 10, "inside");
  // The arguments are style, top row, left column, height and width. 78 columns from column 2 end
  // in column 79, and the two corners leave 76 for the horizontals.
  console::DrawBox(2, 1, 2, 25, 78);
  EXPECT_EQ(Row(1), " " + Line(kDoubleTopLeft, kDoubleHorizontal, 76, kDoubleTopRight) + " ");
  for (int r = 2; r <= 24; ++r) {
    EXPECT_EQ(Row(r, 1, 2), " " + Glyph(kDoubleVertical)) << r;
    EXPECT_EQ(Row(r, 79, 80), Glyph(kDoubleVertical) + " ") << r;
  }
  EXPECT_EQ(Row(25),
            " " + Line(kDoubleBottomLeft, kDoubleHorizontal, 76, kDoubleBottomRight) + " ");
  EXPECT_EQ(Row(10, 10, 15), "inside");  // the inside is not touched, nothing scrolled
}

TEST_F(FramesTest, StylesOtherThanTwoAreSingle) {
  // 0 and 7 show that an unknown style falls back to single lines rather than drawing nothing.
  for (const int style : {1, 0, 7}) {
    console::ClearScreen();
    console::DrawBox(style, 3, 4, 3, 5);
    EXPECT_EQ(Row(3, 4, 8), Line(kSingleTopLeft, kSingleHorizontal, 3, kSingleTopRight)) << style;
    EXPECT_EQ(Row(4, 4, 8), Glyph(kSingleVertical) + "   " + Glyph(kSingleVertical)) << style;
    EXPECT_EQ(Row(5, 4, 8), Line(kSingleBottomLeft, kSingleHorizontal, 3, kSingleBottomRight))
        << style;
  }
}

TEST_F(FramesTest, BoxesAreClampedAndThinBoxesAreNotClosed) {
  // A top row of 25 limits the height to 1: the bottom edge overwrites the top edge.
  console::DrawBox(1, 25, 1, 5, 10);
  EXPECT_EQ(Row(25, 1, 11),
            Line(kSingleBottomLeft, kSingleHorizontal, 8, kSingleBottomRight) + " ");
  EXPECT_EQ(Trim(Row(24)), "");
  EXPECT_EQ(Trim(Row(1)), "");  // nothing scrolled

  // Width 1: the right-hand corners fall on the left-hand ones.
  console::ClearScreen();
  console::DrawBox(2, 5, 5, 4, 1);
  EXPECT_EQ(Row(5, 4, 6), " " + Glyph(kDoubleTopRight) + " ");
  EXPECT_EQ(Row(6, 5, 5), Glyph(kDoubleVertical));
  // Height 4 from row 5 puts the bottom edge on row 8.
  EXPECT_EQ(Row(8, 4, 6), " " + Glyph(kDoubleBottomRight) + " ");
}

TEST_F(FramesTest, RuleJointsFollowBothStyles) {
  struct Case {
    int frame, rule;
    std::uint8_t left, line, right;
  };
  // The joints depend on both styles, but the line between them follows the rule's style alone.
  const Case cases[] = {
      {1, 1, kSingleVerticalAndRight, kSingleHorizontal, kSingleVerticalAndLeft},
      {1, 2, kSingleVerticalAndDoubleRight, kDoubleHorizontal, kSingleVerticalAndDoubleLeft},
      {2, 1, kDoubleVerticalAndSingleRight, kSingleHorizontal, kDoubleVerticalAndSingleLeft},
      {2, 2, kDoubleVerticalAndRight, kDoubleHorizontal, kDoubleVerticalAndLeft},
  };
  for (const Case& c : cases) {
    console::ClearScreen();
    console::DrawRule(c.frame, c.rule, 23, 2, 78);
    EXPECT_EQ(Row(23), " " + Line(c.left, c.line, 76, c.right) + " ") << c.frame << "," << c.rule;
  }
}

TEST_F(FramesTest, LinesAreDoubleForStyleTwoElseSingle) {
  console::DrawLine(2, 3, 5, 4);
  console::DrawLine(1, 4, 5, 4);
  // A length of 0 draws nothing; there is no minimum of one cell.
  console::DrawLine(1, 5, 5, 0);
  EXPECT_EQ(Row(3, 4, 9), " " + Glyph(kDoubleHorizontal, 4) + " ");
  EXPECT_EQ(Row(4, 4, 9), " " + Glyph(kSingleHorizontal, 4) + " ");
  EXPECT_EQ(Trim(Row(5)), "");
}

}  // namespace
}  // namespace console_test
