// The cell image: window, position, output with wrapping and scrolling, colours, clear,
// and the teletype output of standard output.
#include "termcodec/text_screen.h"
#include "tests/support/screen_names.h"

#include <gtest/gtest.h>

#include <string>

namespace termcodec {
namespace {

using namespace testsupport::cells;

// Drives a TextScreen through its public calls and reads the cell image back, characters through
// RowText and attributes through AttrAt. Tests of scrolling and clearing first lay down
// FillPattern, then set a window or a position, write, and compare the cells inside and outside
// the area that should change. Rows and columns count from 1. SetWindow and AttrAt take screen
// coordinates, while SetPosition, Row and Column count from the window's corner; SetWindow also
// moves the position, so it has to come before SetPosition.
std::string RowText(const TextScreen& s, int row, int from = 1,
                    int to = termcodec::kScreenColumns) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(s.CharAt(row, c)));
  return text;
}

// Fills every cell with a character from its position so that moved cells show.
void FillPattern(TextScreen& s) {
  termcodec::ScreenCells cells{};
  for (int r = 1; r <= termcodec::kScreenRows; ++r) {
    for (int c = 1; c <= termcodec::kScreenColumns; ++c) {
      // A cell takes two bytes, character then attribute, row after row: row 2, column 1 starts at
      // (1 * 80 + 0) * 2 = 160.
      const std::size_t i = ((r - 1) * termcodec::kScreenColumns + (c - 1)) * 2;
      // The letter tells the row, 'A' for row 1 up to 'Y' for row 25, and the attribute below
      // tells the column.
      cells[i] = static_cast<std::uint8_t>('A' + (r - 1));
      cells[i + 1] = static_cast<std::uint8_t>(c);
    }
  }
  s.SetCells(cells);
}

TEST(TextScreen, StartsBlankWithTheFullWindow) {
  TextScreen s;
  EXPECT_EQ(RowText(s, 1), std::string(80, ' '));
  EXPECT_EQ(s.AttrAt(25, 80), Colors(kLightGrey, kBlack));
  EXPECT_EQ(s.WindowTop(), 1);
  EXPECT_EQ(s.WindowRight(), 80);
  EXPECT_TRUE(s.Wrap());
  EXPECT_TRUE(s.CursorVisible());
}

TEST(TextScreen, WindowCornersAreSwappedAndClamped) {
  struct Case {
    int top, left, bottom, right;
    int want_top, want_left, want_bottom, want_right;
  };
  const Case cases[] = {
      {5, 10, 8, 20, 5, 10, 8, 20},
      {8, 20, 5, 10, 5, 10, 8, 20},      // both corners reversed
      {0, -3, 30, 99, 1, 1, 25, 80},     // clamped to the screen
      {30, 90, 26, 85, 25, 80, 25, 80},  // entirely below and right of the screen
  };
  for (const Case& c : cases) {
    TextScreen s;
    // Leaves the corner first, so that the checks of ScreenRow and ScreenColumn prove that
    // SetWindow itself moves the position.
    s.SetPosition(3, 3);
    s.SetWindow(c.top, c.left, c.bottom, c.right);
    EXPECT_EQ(s.WindowTop(), c.want_top) << c.top;
    EXPECT_EQ(s.WindowLeft(), c.want_left) << c.left;
    EXPECT_EQ(s.WindowBottom(), c.want_bottom) << c.bottom;
    EXPECT_EQ(s.WindowRight(), c.want_right) << c.right;
    EXPECT_EQ(s.ScreenRow(), c.want_top);
    EXPECT_EQ(s.ScreenColumn(), c.want_left);
  }
}

TEST(TextScreen, PositionIsClampedToTheWindow) {
  struct Case {
    int row, column, want_row, want_column;
  };
  // Row and column are clamped independently: (-5, 40) becomes row 1 and column 11, while (9, 9)
  // changes only its row, to 4.
  const Case cases[] = {{1, 1, 1, 1}, {2, 3, 2, 3}, {0, 0, 1, 1}, {-5, 40, 1, 11}, {9, 9, 4, 9}};
  TextScreen s;
  s.SetWindow(10, 20, 13, 30);  // 4 rows, 11 columns
  for (const Case& c : cases) {
    s.SetPosition(c.row, c.column);
    EXPECT_EQ(s.Row(), c.want_row) << c.row << "," << c.column;
    EXPECT_EQ(s.Column(), c.want_column) << c.row << "," << c.column;
    EXPECT_EQ(s.ScreenRow(), 9 + c.want_row);
    EXPECT_EQ(s.ScreenColumn(), 19 + c.want_column);
  }
}

TEST(TextScreen, OutputWritesGlyphsAndHandlesLineBreaks) {
  TextScreen s;
  s.SetTextColor(14 + 16);  // yellow, blinking
  s.SetBackground(1);
  s.SetWindow(3, 5, 10, 40);
  // Codes such as 0x10 and 0x18 are stored as glyphs; only the line feed and the carriage return
  // act here. The line feed also goes back to the window's first column, and after the carriage
  // return X replaces the c of "cd".
  s.Output("ab\x10\x11\x18\x19\xC9\ncd\rX");
  EXPECT_EQ(RowText(s, 3, 5, 11), "ab\x10\x11\x18\x19\xC9");
  EXPECT_EQ(RowText(s, 4, 5, 6), "Xd");
  EXPECT_EQ(s.AttrAt(3, 5), Colors(kYellow, kBlue, true));
  EXPECT_EQ(s.AttrAt(3, 4), Colors(kLightGrey, kBlack));  // left of the window untouched
  EXPECT_EQ(s.Row(), 2);
  EXPECT_EQ(s.Column(), 2);
}

TEST(TextScreen, WrappingMovesOnAfterTheLastColumnAndScrollsOnlyTheWindow) {
  TextScreen s;
  FillPattern(s);
  s.SetWindow(5, 10, 7, 14);  // 3 rows of 5 columns
  s.SetPosition(3, 4);
  s.Output("xy");  // y lands in the last column of the last row: the window scrolls
  EXPECT_EQ(s.Row(), 3);
  EXPECT_EQ(s.Column(), 1);
  // The scroll comes with y itself, not with the next character, so "xy" already stands one row
  // higher, in row 6.
  EXPECT_EQ(RowText(s, 5, 10, 14), "FFFFF");  // row 6 moved up
  EXPECT_EQ(RowText(s, 6, 10, 14), "GGGxy");
  EXPECT_EQ(RowText(s, 7, 10, 14), "     ");
  // Outside the window nothing moved.
  EXPECT_EQ(RowText(s, 5, 9, 9), "E");
  EXPECT_EQ(RowText(s, 5, 15, 15), "E");
  EXPECT_EQ(RowText(s, 4, 10, 14), "DDDDD");
  EXPECT_EQ(RowText(s, 8, 10, 14), "HHHHH");
}

TEST(TextScreen, NewLineOnTheLastRowScrollsOnlyTheWindow) {
  TextScreen s;
  FillPattern(s);
  s.SetWindow(20, 1, 21, 80);
  s.SetPosition(2, 1);
  s.Output("\n");
  // Row 20 held T and row 21 held U: the T row is lost, and V below the window stays.
  EXPECT_EQ(RowText(s, 20, 1, 3), "UUU");
  EXPECT_EQ(RowText(s, 21), std::string(80, ' '));
  EXPECT_EQ(RowText(s, 22, 1, 3), "VVV");
}

TEST(TextScreen, WithoutWrappingTheRestOfTheLineIsDropped) {
  TextScreen s;
  s.SetWindow(1, 1, 3, 4);
  EXPECT_TRUE(s.SetWrap(false));
  // Columns 1 to 4 take "abcd" and "ghij"; e, f, k and l are dropped without moving to another
  // row. Line breaks still act, so m lands on the g.
  s.Output("abcdef\nghijkl\rm");
  EXPECT_EQ(RowText(s, 1, 1, 5), "abcd ");
  EXPECT_EQ(RowText(s, 2, 1, 5), "mhij ");
  EXPECT_EQ(RowText(s, 3, 1, 4), "    ");
  EXPECT_FALSE(s.SetWrap(true));
}

TEST(TextScreen, ClearWindowFillsOnlyTheWindowInTheBackground) {
  TextScreen s;
  FillPattern(s);
  s.SetTextColor(4);
  s.SetBackground(3);
  s.SetWindow(2, 2, 3, 4);
  s.SetPosition(2, 3);
  s.ClearWindow();
  EXPECT_EQ(RowText(s, 2, 1, 5), "B   B");
  EXPECT_EQ(RowText(s, 3, 1, 5), "C   C");
  EXPECT_EQ(RowText(s, 4, 2, 4), "DDD");
  EXPECT_EQ(s.AttrAt(2, 2), Colors(kRed, kCyan));
  EXPECT_EQ(s.Row(), 1);
  EXPECT_EQ(s.Column(), 1);
}

TEST(TextScreen, TeletypeIgnoresTheWindowAndKeepsAttributes) {
  TextScreen s;
  FillPattern(s);
  s.SetWindow(10, 10, 12, 12);
  s.SetPosition(1, 2);  // screen (10, 11)
  s.Teletype("abcd\nef");
  EXPECT_EQ(RowText(s, 10, 10, 15), "JabcdJ");  // on past the window's right column
  EXPECT_EQ(s.AttrAt(10, 11), 11);              // the pattern's attribute kept
  EXPECT_EQ(RowText(s, 11, 1, 3), "efK");       // "\n" went to column 1
  EXPECT_EQ(s.ScreenColumn(), 3);
}

TEST(TextScreen, TeletypeScrollsTheWholeScreenBelowTheLastRow) {
  TextScreen s;
  FillPattern(s);
  s.SetPosition(25, 79);
  // x and y fill columns 79 and 80 of row 25, the wrap after y scrolls the whole screen, and z
  // starts the new last row.
  s.Teletype("xyz");
  EXPECT_EQ(RowText(s, 1, 1, 2), "BB");
  EXPECT_EQ(RowText(s, 24, 78, 80), "Yxy");
  EXPECT_EQ(RowText(s, 25, 1, 2), "z ");
  EXPECT_EQ(s.ScreenRow(), 25);
  EXPECT_EQ(s.ScreenColumn(), 2);
}

}  // namespace
}  // namespace termcodec
