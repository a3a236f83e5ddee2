// Counting lines and measuring the centred window of a message.
#include "console_fixture.h"

namespace console_test {
namespace {

// Checks the pure text measurements that size a message window; they need no screen, so these are
// plain tests without the fixture. The line count and the longest line feed the window's height
// and width, and the width in turn fixes its left and right columns.
TEST(Measure, LinesAndLongestLine) {
  struct Case {
    std::string text;
    int lines, longest;
  };
  const Case cases[] = {
      {"", 1, 0},
      {"abc", 1, 3},
      {"a\nbcd\n", 3, 3},
      {"\n\n", 3, 0},
      {"ab\r\tc", 1, 5},  // only "\n" separates lines
      {"x\nlonger line\ny", 3, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::CountLines(c.text), c.lines) << c.text;
    EXPECT_EQ(console::LongestLine(c.text), c.longest) << c.text;
  }
}

TEST(Measure, MessageWindowPlaces) {
  struct Case {
    std::string title, text;
    int lines, width, left, right;
  };
  std::string thirty_lines;
  for (int i = 0; i < 29; ++i) thirty_lines += "line\n";
  thirty_lines += "line";
  // Before clamping to 0 and 79, the cases fit left = (80 - width) / 2 - 3 and right = left +
  // width + 6: width 19 gives 30 - 3 = 27 and 52. Lines stop at 23, but the width is reported
  // unclamped, even at 200.
  const Case cases[] = {
      {"", "\nRemoving temporary files. Please wait...\n", 3, 40, 17, 63},
      {"ERROR", "No destination path specified.", 1, 30, 22, 58},
      {"A longer title here", "ab", 1, 19, 27, 52},  // odd width, the title sets it
      {"same", "four", 1, 4, 35, 45},
      {"", thirty_lines, 23, 4, 35, 45},
      {"", Repeat('w', 80), 1, 80, 0, 79},
      {"", Repeat('w', 200), 1, 200, 0, 79},
  };
  for (const Case& c : cases) {
    const console::MessageMeasure m = console::MeasureMessage(c.title, c.text);
    EXPECT_EQ(m.lines, c.lines) << c.title << "|" << c.text.substr(0, 20);
    EXPECT_EQ(m.width, c.width) << c.title << "|" << c.text.substr(0, 20);
    EXPECT_EQ(m.left, c.left) << c.title << "|" << c.text.substr(0, 20);
    EXPECT_EQ(m.right, c.right) << c.title << "|" << c.text.substr(0, 20);
  }
}

}  // namespace
}  // namespace console_test
