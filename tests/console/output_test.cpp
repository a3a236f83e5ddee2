// Positioned and formatted output, the 999-character limit, clearing and moving.
#include "console_fixture.h"
#include "tests/support/screen_names.h"

namespace console_test {
namespace {

using namespace testsupport::cells;

// Writes text through the formatting calls and checks the cells, colours and cursor position they
// leave behind. A pattern laid over the screen first makes untouched cells differ from cleared
// ones, which plain blanks could not show. Text over the length limit makes the console stop for a
// key after a report, so that test scripts a key, and in the others an unexpected report ends the
// run.
class OutputTest : public ConsoleTest {};

TEST_F(OutputTest, StartColumnsOfAlignedTexts) {
  struct Case {
    const char* what;
    std::function<void()> put;
    int row, first_column;
    std::string text;
  };
  const std::string t78 = Repeat('a', 78);
  const std::string t80 = Repeat('b', 80);
  // Centring starts at (80 - length) / 2, rounded down: 77 / 2 gives 38 for "abc". PutRight starts
  // at the given column less the length, 77 - 8 = 69, so the text ends in column 76, one before
  // the column passed.
  const Case cases[] = {
      {"centred 78", [&] { console::PutCentered(3, "%s", t78.c_str()); }, 3, 1, t78},
      {"centred 80 clamped to 1", [&] { console::PutCentered(4, "%s", t80.c_str()); }, 4, 1, t80},
      {"centred odd", [] { console::PutCentered(5, "abc"); }, 5, 38, "abc"},
      {"right", [] { console::PutRight(24, 77, "F3: exit"); }, 24, 69, "F3: exit"},
      {"centred at, even", [] { console::PutCenteredAt(6, 40, "No"); }, 6, 39, "No"},
      {"centred at, odd", [] { console::PutCenteredAt(7, 40, "Yes"); }, 7, 39, "Yes"},
      {"at", [] { console::PutAt(8, 10, "%d-%s", 42, "x"); }, 8, 10, "42-x"},
  };
  for (const Case& c : cases) {
    console::ClearScreen();
    c.put();
    const int last = c.first_column + static_cast<int>(c.text.size()) - 1;
    EXPECT_EQ(Row(c.row, c.first_column, last), c.text) << c.what;
    // The neighbouring cells must be blank, which shows that nothing longer was written; at the
    // screen's edges there is no neighbour to read.
    if (c.first_column > 1) {
      EXPECT_EQ(Row(c.row, c.first_column - 1, c.first_column - 1), " ") << c.what;
    }
    if (last < 80) {
      EXPECT_EQ(Row(c.row, last + 1, last + 1), " ") << c.what;
    }
  }
}

TEST_F(OutputTest, TextIsWrittenInTheCurrentColoursAndLiterally) {
  console::SetColors(14, 1);
  // Percent signs in an argument must come out as they are, so the formatted result may not be
  // formatted a second time.
  console::PutAt(2, 5, "%s", "100% done %d %s");
  EXPECT_EQ(Row(2, 5, 19), "100% done %d %s");
  EXPECT_EQ(Attr(2, 5), Colors(kYellow, kBlue));
  console::MoveTo(3, 1);
  console::PutText("[%5s|%-3d|%c|%lu|%%]", "ab", 7, 'q', 12ul);
  EXPECT_EQ(Row(3, 1, 19), "[   ab|7  |q|12|%] ");
}

TEST_F(OutputTest, AFormattedZeroCharacterEndsTheText) {
  console::PutCentered(3, "ab%cxyz", 0);
  // Only the two characters before the zero count for centring: (80 - 2) / 2 = 39, after 38
  // blanks. Counting all six would start the text in column 37.
  EXPECT_EQ(Trim(Row(3)), Repeat(' ', 38) + "ab");  // placed and written as "ab"
  console::PutRight(4, 10, "%s%c%s", "end", 0, "tail");
  EXPECT_EQ(Trim(Row(4)), Repeat(' ', 6) + "end");
  console::MessageWindow(1, 10, "", "%s%c%s", "short", 0, Repeat('w', 60).c_str());
  EXPECT_EQ(Row(10, 34, 34), Glyph(kSingleTopLeft));  // sized for "short" alone: columns 34 to 46
  // The text begins three columns inside the frame's corner, 34 + 3 = 37.
  EXPECT_EQ(Row(11, 37, 42), "short ");
}

TEST_F(OutputTest, TextOf999CharactersIsWrittenWholeWithoutAReport) {
  const std::string text = Repeat('x', 999);
  console::PutAt(1, 1, "%s", text.c_str());  // no key scripted: a report would abort
  // Twelve full rows take 960 characters, which leaves 39 for row 13.
  EXPECT_EQ(Row(13, 1, 40), Repeat('x', 39) + " ");
  EXPECT_EQ(Row(12), Repeat('x', 80));
}

TEST_F(OutputTest, TextOf1000CharactersIsReportedAndCutTo999) {
  const std::string text = Repeat('x', 999) + "Z";
  // The report appears where the cursor stands, before the text is placed. Row 20 keeps it clear
  // of rows 1 to 13, which the text fills afterwards.
  console::MoveTo(20, 1);
  device.PushKey(termcodec::kKeyEnter);  // the report waits for one key
  console::PutAt(1, 1, "%s", text.c_str());
  EXPECT_EQ(Row(20, 1, 14), "Text too long.");
  EXPECT_TRUE(IsCheckLocation(Trim(Row(21))));
  EXPECT_EQ(Row(13, 1, 40), Repeat('x', 39) + " ");  // no "Z"
  ASSERT_EQ(device.key_reads.size(), 1u);
}

TEST_F(OutputTest, PutSpacesWritesCountSpacesAndNothingForZeroOrLess) {
  FillPattern();
  // This is a copy, so later writes to the screen do not alter it.
  const termcodec::ScreenCells before = screen().Cells();
  for (const int count : {0, -3}) {
    console::MoveTo(5, 5);
    console::PutSpaces(count);
    EXPECT_EQ(screen().Cells(), before) << count;
    EXPECT_EQ(screen().Column(), 5) << count;
  }
  console::PutSpaces(3);
  EXPECT_EQ(Row(5, 5, 7), "   ");
  EXPECT_NE(Row(5, 8, 8), " ");
  EXPECT_EQ(screen().Column(), 8);
}

TEST_F(OutputTest, PutInWindowClearsWrapsAndRestoresTheFullWindowAndWrapMode) {
  FillPattern();
  // Wrapping is off beforehand, so the wrapped text shows that the call turns it on for itself,
  // and the check below that it turns it off again.
  screen().SetWrap(false);
  console::SetColors(0, 3);
  console::PutInWindow(10, 20, 12, 24, "abcdefg\nh");
  EXPECT_EQ(Row(10, 20, 24), "abcde");
  // The blanks after "fg" come from clearing the window, since the pattern had filled these cells.
  EXPECT_EQ(Row(11, 20, 24), "fg   ");
  EXPECT_EQ(Row(12, 20, 24), "h    ");
  EXPECT_EQ(Attr(12, 24), Colors(kBlack, kCyan));
  EXPECT_NE(Row(12, 25, 25), " ");  // outside the window untouched
  EXPECT_FALSE(screen().Wrap());
  EXPECT_EQ(screen().WindowTop(), 1);
  EXPECT_EQ(screen().WindowRight(), 80);
}

TEST_F(OutputTest, ClearAreaClearsTheRectangleInTheBackgroundAndKeepsTheFullWindow) {
  FillPattern();
  console::SetColors(7, 1);
  // The corners are taken in either order: rows 4 to 6 and columns 10 to 30, 21 cells wide.
  console::ClearArea(6, 30, 4, 10);  // reversed corners
  for (int r = 4; r <= 6; ++r) EXPECT_EQ(Row(r, 10, 30), Repeat(' ', 21)) << r;
  EXPECT_EQ(Attr(4, 10), Colors(kLightGrey, kBlue));
  EXPECT_NE(Row(3, 10, 10), " ");
  EXPECT_NE(Row(4, 31, 31), " ");
  EXPECT_EQ(screen().WindowTop(), 1);
  EXPECT_EQ(screen().WindowBottom(), 25);

  console::ClearScreen();
  EXPECT_EQ(Row(1), Repeat(' ', 80));
  EXPECT_EQ(Attr(25, 80), Colors(kLightGrey, kBlue));
  EXPECT_EQ(screen().Row(), 1);
  EXPECT_EQ(screen().Column(), 1);
}

TEST_F(OutputTest, MoveByMovesFromTheCurrentPosition) {
  console::MoveTo(5, 10);
  console::MoveBy(-2, 3);
  EXPECT_EQ(screen().Row(), 3);
  EXPECT_EQ(screen().Column(), 13);
  // The row and column are limited separately: 3 - 10 stops at 1 and 13 + 100 at 80.
  console::MoveBy(-10, 100);  // clamped
  EXPECT_EQ(screen().Row(), 1);
  EXPECT_EQ(screen().Column(), 80);
}

}  // namespace
}  // namespace console_test
