// Frames, rules and lines: their characters, where they land, and the clamping of boxes.
#include "console_fixture.h"

namespace console_test {
namespace {

class FramesTest : public ConsoleTest {};

TEST_F(FramesTest, FullScreenDoubleFrameEndsInColumn79WithoutScrolling) {
  console::PutAt(10, 10, "inside");
  console::DrawBox(2, 1, 2, 25, 78);
  EXPECT_EQ(Row(1), " \xC9" + Repeat('\xCD', 76) + "\xBB ");
  for (int r = 2; r <= 24; ++r) {
    EXPECT_EQ(Row(r, 1, 2), " \xBA") << r;
    EXPECT_EQ(Row(r, 79, 80), "\xBA ") << r;
  }
  EXPECT_EQ(Row(25), " \xC8" + Repeat('\xCD', 76) + "\xBC ");
  EXPECT_EQ(Row(10, 10, 15), "inside");  // the inside is not touched, nothing scrolled
}

TEST_F(FramesTest, StylesOtherThanTwoAreSingle) {
  for (const int style : {1, 0, 7}) {
    console::ClearScreen();
    console::DrawBox(style, 3, 4, 3, 5);
    EXPECT_EQ(Row(3, 4, 8), "\xDA\xC4\xC4\xC4\xBF") << style;
    EXPECT_EQ(Row(4, 4, 8), "\xB3   \xB3") << style;
    EXPECT_EQ(Row(5, 4, 8), "\xC0\xC4\xC4\xC4\xD9") << style;
  }
}

TEST_F(FramesTest, BoxesAreClampedAndThinBoxesAreNotClosed) {
  // A top row of 25 limits the height to 1: the bottom edge overwrites the top edge.
  console::DrawBox(1, 25, 1, 5, 10);
  EXPECT_EQ(Row(25, 1, 11), "\xC0" + Repeat('\xC4', 8) + "\xD9 ");
  EXPECT_EQ(Trim(Row(24)), "");
  EXPECT_EQ(Trim(Row(1)), "");  // nothing scrolled

  // Width 1: the right-hand corners fall on the left-hand ones.
  console::ClearScreen();
  console::DrawBox(2, 5, 5, 4, 1);
  EXPECT_EQ(Row(5, 4, 6), " \xBB ");
  EXPECT_EQ(Row(6, 5, 5), "\xBA");
  EXPECT_EQ(Row(8, 4, 6), " \xBC ");
}

TEST_F(FramesTest, RuleJointsFollowBothStyles) {
  struct Case {
    int frame, rule;
    char left, line, right;
  };
  const Case cases[] = {
      {1, 1, '\xC3', '\xC4', '\xB4'},
      {1, 2, '\xC6', '\xCD', '\xB5'},
      {2, 1, '\xC7', '\xC4', '\xB6'},
      {2, 2, '\xCC', '\xCD', '\xB9'},
  };
  for (const Case& c : cases) {
    console::ClearScreen();
    console::DrawRule(c.frame, c.rule, 23, 2, 78);
    EXPECT_EQ(Row(23), std::string(" ") + c.left + Repeat(c.line, 76) + c.right + " ")
        << c.frame << "," << c.rule;
  }
}

TEST_F(FramesTest, LinesAreDoubleForStyleTwoElseSingle) {
  console::DrawLine(2, 3, 5, 4);
  console::DrawLine(1, 4, 5, 4);
  console::DrawLine(1, 5, 5, 0);
  EXPECT_EQ(Row(3, 4, 9), " " + Repeat('\xCD', 4) + " ");
  EXPECT_EQ(Row(4, 4, 9), " " + Repeat('\xC4', 4) + " ");
  EXPECT_EQ(Trim(Row(5)), "");
}

}  // namespace
}  // namespace console_test
