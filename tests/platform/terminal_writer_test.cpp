// The diff writer, checked by running its bytes through a small model of a terminal
// (cursor moves, colours, clear, UTF-8 text, no line wrap) and by exact bytes where the
// cost matters.
#include "platform/terminal_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace platform {
namespace {

// Just enough of a terminal for what the writer emits; anything else fails the test.
class ModelTerminal {
 public:
  // A cell the writer never drew has colour -1, and so does one blanked after a reset. No entry of
  // the colour tables is -1, so ExpectShows also catches blanks the writer left out.
  struct Cell {
    std::string glyph = " ";
    int fg = -1, bg = -1;  // SGR numbers, -1 default
    bool blink = false;
  };

  // The width may exceed that of the image, or be far smaller for the too-small screen, but the
  // height is always kScreenRows.
  explicit ModelTerminal(int columns = kScreenColumns) : columns_(columns), cells_(kScreenRows * columns) {}

  // Walks the bytes once: an escape sequence goes to Csi, and any other character is stored at the
  // cursor with the current colours. State carries over between calls, so successive updates build
  // on one screen. A failed assertion returns only from here, and the caller goes on.
  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      // Plain char may be signed, and bytes from 0x80 up would then be negative and fail the range
      // tests below.
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences expected";
        // A CSI sequence runs up to its first byte from 0x40 to 0x7e. In ESC [5;10H the scan
        // starts at index 2 and stops at the H at index 6; the parameters are "5;10" and reading
        // resumes at 7.
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        ASSERT_LT(end, bytes.size()) << "unfinished sequence";
        Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      // Control bytes such as CR and LF fail here, so the writer has to move the cursor by
      // sequences alone, and low code page bytes must arrive as glyphs.
      ASSERT_GE(b, 0x20) << "control byte " << int(b) << " in the output";
      // The first byte of a UTF-8 character gives its length: 0xE2, which starts the line-drawing
      // glyphs, means 3 bytes. The whole character fills a single cell.
      std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      Cell& cell = cells_[row_ * columns_ + column_];
      cell.glyph = std::string(bytes.substr(i, length));
      cell.fg = fg_;
      cell.bg = bg_;
      cell.blink = blink_;
      if (column_ < columns_ - 1) ++column_;  // no line wrap: the cursor stays at the edge
      i += length;
    }
  }

  // Rows and columns count from 1 as in cursor sequences, so At(1, 1) is index 0 of the cells.
  const Cell& At(int row, int column) const { return cells_[(row - 1) * columns_ + column - 1]; }
  bool cursor_visible = true;
  int CursorRow() const { return row_ + 1; }
  int CursorColumn() const { return column_ + 1; }

 private:
  std::vector<int> Numbers(std::string_view parameters) {
    // Starting with one zero makes an empty parameter list come back as a single 0, so Csi can
    // read the first number without a check. "5;10" gives 5 and 10.
    std::vector<int> numbers{0};
    for (char c : parameters) {
      if (c == ';') numbers.push_back(0);
      else numbers.back() = numbers.back() * 10 + (c - '0');
    }
    return numbers;
  }

  void Csi(std::string_view parameters, char final) {
    // Among the private sequences only ?25 is accepted: a final h shows the cursor, and any other
    // final byte counts as hiding it.
    if (!parameters.empty() && parameters[0] == '?') {
      ASSERT_EQ(parameters, "?25");
      cursor_visible = final == 'h';
      return;
    }
    const std::vector<int> n = Numbers(parameters);
    switch (final) {
      case 'H':
        // A missing or zero coordinate means 1, so ESC [7H goes to row 7, column 1. The position
        // is stored from 0, hence the subtraction.
        row_ = std::max(n[0], 1) - 1;
        column_ = (n.size() > 1 ? std::max(n[1], 1) : 1) - 1;
        break;
      case 'J':
        ASSERT_EQ(n[0], 2);
        // Erased cells take the colours in force at that moment, so a clear sent without a reset
        // before it would spread old colours over the screen. The cursor does not move.
        for (Cell& cell : cells_) cell = Cell{" ", fg_, bg_, false};
        break;
      case 'm':
        // Codes apply from left to right, so in 0;5;93;44 the reset has to come first or it would
        // undo the rest. Bright codes are accepted for the foreground only, because the top
        // attribute bit means blinking and not a bright background.
        for (int code : n) {
          if (code == 0) fg_ = bg_ = -1, blink_ = false;
          else if (code == 5) blink_ = true;
          else if (code == 25) blink_ = false;
          else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) fg_ = code;
          else if (code >= 40 && code <= 47) bg_ = code;
          else FAIL() << "SGR " << code;
        }
        break;
      default:
        FAIL() << "sequence ending in " << final;
    }
  }

  int columns_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0;
  int fg_ = -1, bg_ = -1;
  bool blink_ = false;
};

// Joins the payload bits of one UTF-8 character. For the bytes E2 95 94 that is 0x2000, 0x540 and
// 0x14, together 0x2554, the double corner. The text must hold exactly one character, since its
// size selects the case.
char32_t CodePoint(std::string_view utf8) {
  const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[i])); };
  switch (utf8.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

// Indexed by the low four attribute bits. PC colours put blue in bit 0 and red in bit 2, ANSI the
// other way round, so 1 gives 34 and 4 gives 31. Entries from 8 up are the bright colours, 60
// higher: 14 is yellow, 93.
constexpr int kFgCodes[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
// Only eight entries, since a background has three bits; the fourth is the blink bit. Each code is
// the matching foreground plus 10.
constexpr int kBgCodes[8] = {40, 44, 42, 46, 41, 45, 43, 47};

void SetCell(ScreenCells& cells, int row, int column, std::uint8_t ch, std::uint8_t attr) {
  // Two bytes per cell, the character and then the attribute, with rows and columns from 1. Row 5,
  // column 10 on 80 columns is (4 * 80 + 9) * 2 = 658.
  const std::size_t at = ((row - 1) * kScreenColumns + column - 1) * 2;
  cells[at] = ch;
  cells[at + 1] = attr;
}

ScreenCells Filled(std::uint8_t ch, std::uint8_t attr) {
  ScreenCells cells;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) SetCell(cells, r, c, ch, attr);
  return cells;
}

// Every cell of the model shows the image's glyph in the image's colours.
void ExpectShows(const ModelTerminal& terminal, const ScreenCells& cells) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const std::size_t at = ((r - 1) * kScreenColumns + c - 1) * 2;
      const ModelTerminal::Cell& cell = terminal.At(r, c);
      const std::uint8_t attr = cells[at + 1];
      // The assertions are fatal so that one misplaced cursor gives one message instead of one for
      // nearly every cell after it.
      ASSERT_EQ(cell.glyph, Cp437Glyph(cells[at])) << "row " << r << " column " << c;
      ASSERT_EQ(cell.fg, kFgCodes[attr & 0x0F]) << "row " << r << " column " << c;
      // For attribute 0x1E the high digit picks entry 1, blue, 44, and the low digit entry 14, 93.
      // The mask with 7 removes the blink bit, which is checked separately.
      ASSERT_EQ(cell.bg, kBgCodes[(attr >> 4) & 7]) << "row " << r << " column " << c;
      ASSERT_EQ(cell.blink, (attr & 0x80) != 0) << "row " << r << " column " << c;
    }
  }
}

// A full screen in the program's style: a double frame, a title, a highlighted item.
ScreenCells FramedScreen() {
  ScreenCells cells = Filled(' ', 0x02);
  for (int c = 2; c <= 79; ++c) SetCell(cells, 1, c, 0xCD, 0x02), SetCell(cells, 25, c, 0xCD, 0x02);
  for (int r = 1; r <= 25; ++r) SetCell(cells, r, 2, 0xBA, 0x02), SetCell(cells, r, 79, 0xBA, 0x02);
  // The corners come after both loops, because the vertical lines have just overwritten the ends
  // of the horizontal ones.
  SetCell(cells, 1, 2, 0xC9, 0x02);
  SetCell(cells, 1, 79, 0xBB, 0x02);
  SetCell(cells, 25, 2, 0xC8, 0x02);
  SetCell(cells, 25, 79, 0xBC, 0x02);
  // 0x10 and 0x11 are control codes to a terminal but arrows in the PC character set, so the title
  // checks that they are translated. Its eight characters fill columns 36 to 43.
  const std::string title = "\x10 Menu \x11";
  for (std::size_t i = 0; i < title.size(); ++i)
    SetCell(cells, 10, 36 + static_cast<int>(i), static_cast<std::uint8_t>(title[i]), 0x20);
  SetCell(cells, 12, 80, '!', 0xCF);  // last column, blinking white on red
  return cells;
}

TEST(TerminalWriter, FullDrawShowsEveryCellInItsColours) {
  TerminalWriter writer;
  ModelTerminal terminal;
  const ScreenCells cells = FramedScreen();
  std::string out;
  writer.Update(cells, {1, 1, false}, out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << "a first draw starts from a cleared terminal";
  terminal.Feed(out);
  ExpectShows(terminal, cells);
  EXPECT_FALSE(terminal.cursor_visible);
  EXPECT_EQ(terminal.At(10, 36).glyph, "►");
  EXPECT_EQ(terminal.At(10, 43).glyph, "◄");
}

TEST(TerminalWriter, ChangesCostOnlyTheChangedCells) {
  const ScreenCells base = Filled(' ', 0x07);
  // A cursor move leaves out column 1, and a colour change names only what differs from the 0x07
  // of the base: 0x1E needs foreground and background, 0x87 only the blink code.
  const struct {
    const char* what;
    int row, column;
    std::uint8_t ch, attr;
    std::string bytes;
  } cases[] = {
      {"same colours", 5, 10, 'X', 0x07, "\x1b[5;10HX"},
      {"first column", 7, 1, 'Y', 0x07, "\x1b[7HY"},
      {"yellow on blue", 5, 10, 'X', 0x1E, "\x1b[5;10H\x1b[93;44mX"},
      {"blinking", 5, 10, 'X', 0x87, "\x1b[5;10H\x1b[5mX"},
      {"code page 437", 5, 10, 0xC9, 0x07, "\x1b[5;10H\xe2\x95\x94"},
  };
  for (const auto& c : cases) {
    // A new writer for each case, so that the cursor and colours left by one case cannot change
    // the bytes of the next.
    TerminalWriter writer;
    std::string out;
    writer.Update(base, {1, 1, false}, out);
    ScreenCells changed = base;
    SetCell(changed, c.row, c.column, c.ch, c.attr);
    // The first draw is dropped here; only what the single changed cell costs is compared.
    out.clear();
    writer.Update(changed, {1, 1, false}, out);
    EXPECT_EQ(out, c.bytes) << c.what;
    out.clear();
    writer.Update(changed, {1, 1, false}, out);
    EXPECT_EQ(out, "") << c.what << ": nothing changed, nothing sent";
  }
}

TEST(TerminalWriter, ColourChangesNameOnlyWhatChanged) {
  // A previous value of -1 means the terminal's colours are unknown, so the bytes begin with a
  // reset and name both colours. Otherwise only the differing parts appear: from 0x02 to 0x40 the
  // foreground goes from 2 to 0 and the background from 0 to 4, giving 30;41.
  const struct {
    int previous;
    std::uint8_t attribute;
    std::string bytes;
  } cases[] = {
      {-1, 0x07, "\x1b[0;37;40m"},
      {-1, 0x9E, "\x1b[0;5;93;44m"},  // blinking yellow on blue
      {0x07, 0x07, ""},
      {0x07, 0x0F, "\x1b[97m"},
      {0x07, 0x17, "\x1b[44m"},
      {0x87, 0x07, "\x1b[25m"},
      {0x02, 0x40, "\x1b[30;41m"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendAttributeChange(out, c.previous, c.attribute);
    EXPECT_EQ(out, c.bytes) << c.previous << " -> " << int(c.attribute);
  }
}

TEST(TerminalWriter, EveryPcColourMapsToItsAnsiNumber) {
  ModelTerminal terminal;
  TerminalWriter writer;
  ScreenCells cells = Filled(' ', 0x07);
  // All 128 pairs of foreground and background fit on one screen, with the background as the row
  // and the foreground as the column. The blink bit stays off.
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg) SetCell(cells, 1 + bg, 1 + fg, 'o', static_cast<std::uint8_t>(bg << 4 | fg));
  std::string out;
  writer.Update(cells, {1, 1, false}, out);
  terminal.Feed(out);
  ExpectShows(terminal, cells);
}

TEST(TerminalWriter, GlyphTableGivesOneCharacterPerByte) {
  const struct {
    std::uint8_t byte;
    const char* glyph;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x0D, "♪"}, {0x10, "►"}, {0x11, "◄"},
      {0x18, "↑"}, {0x19, "↓"}, {0x1B, "←"}, {'A', "A"}, {0x7F, "⌂"}, {0x82, "é"},
      {0xB3, "│"}, {0xBA, "║"}, {0xC4, "─"}, {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"},
      {0xE1, "ß"}, {0xFF, "\u00a0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int(c.byte);
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
    ASSERT_FALSE(glyph.empty()) << byte;
    const auto lead = static_cast<unsigned char>(glyph[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(glyph.size(), length) << "byte " << byte << " is one character";
    EXPECT_GE(lead, 0x20) << "byte " << byte << " is never a control character";
    // Byte 0x00 shares the blank glyph with 0x20, so it cannot come back from its character; the
    // round trip is asked only of bytes from 0x20 up.
    if (byte >= 0x20) {
      EXPECT_EQ(Cp437FromCodePoint(CodePoint(glyph)), byte) << "round trip";
    }
  }
  EXPECT_EQ(Cp437FromCodePoint(U'╔'), 0xC9);
  EXPECT_EQ(Cp437FromCodePoint(U' '), 0x20);
  // A character outside the code page gives no value instead of a substitute, so a caller can tell
  // that it has no byte.
  EXPECT_EQ(Cp437FromCodePoint(U'€'), std::nullopt);
}

TEST(TerminalWriter, CursorShowsOnlyWhenVisibleAndWhereTheScreenHasIt) {
  TerminalWriter writer;
  ModelTerminal terminal;
  const ScreenCells cells = Filled(' ', 0x07);
  std::string out;
  // Drawing the cells leaves the terminal's cursor wherever the last one ended, so a visible
  // cursor needs a final move to 12, 30.
  writer.Update(cells, {12, 30, true}, out);
  terminal.Feed(out);
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.CursorRow(), 12);
  EXPECT_EQ(terminal.CursorColumn(), 30);

  out.clear();
  writer.Update(cells, {12, 30, true}, out);
  EXPECT_EQ(out, "");
  writer.Update(cells, {12, 30, false}, out);
  // Hiding the cursor costs one sequence; the cells are unchanged and no move is sent for a cursor
  // nobody sees.
  EXPECT_EQ(out, "\x1b[?25l");
}

TEST(TerminalWriter, InvalidateDrawsEverythingAgain) {
  TerminalWriter writer;
  const ScreenCells cells = FramedScreen();
  std::string first;
  writer.Update(cells, {1, 1, false}, first);
  writer.Invalidate();
  std::string again;
  writer.Update(cells, {1, 1, false}, again);
  // Equal bytes mean that nothing remembered from the first draw, neither colours nor cursor,
  // shortens the second one.
  EXPECT_EQ(again, first);
}

TEST(TerminalWriter, RandomChangesKeepTheTerminalEqualToTheImage) {
  // Any sequence of changes, on a terminal wider than the image too: the model always
  // shows the last image (cursor tracking at the last column, bridged gaps, colours).
  for (int columns : {kScreenColumns, 100}) {
    // The seed is fixed for each width, so a failing run repeats with the same changes.
    std::mt19937 random(1234 + columns);
    TerminalWriter writer;
    // The two widths differ after a write to column 80: on 80 columns the cursor stays there, on
    // 100 it moves on to column 81. The writer has to place later text correctly in both cases.
    ModelTerminal terminal(columns);
    ScreenCells cells = FramedScreen();
    std::string out;
    writer.Update(cells, {1, 1, false}, out);
    terminal.Feed(out);
    const std::uint8_t attributes[] = {0x02, 0x07, 0x1E, 0x70, 0x4F, 0x87};
    for (int round = 0; round < 300; ++round) {
      const int changes = 1 + static_cast<int>(random() % 40);
      for (int i = 0; i < changes; ++i) {
        const int row = 1 + static_cast<int>(random() % kScreenRows);
        const int column = 1 + static_cast<int>(random() % kScreenColumns);
        // A cell may be hit twice in a round or get the value it already had. Only the image after
        // the whole round counts.
        SetCell(cells, row, column, static_cast<std::uint8_t>(random() % 256),
                attributes[random() % std::size(attributes)]);
      }
      out.clear();
      writer.Update(cells, {1, 1, false}, out);
      // The model is never reset between rounds, so a wrong cell stays wrong until it happens to
      // be redrawn, and the full comparison each round finds it early.
      terminal.Feed(out);
      ExpectShows(terminal, cells);
      // A fatal failure in ExpectShows returns only from that function; without this check the
      // remaining rounds would repeat the error.
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(TerminalWriter, TooSmallScreenAsksForALargerWindow) {
  EXPECT_EQ(TooSmallMessage(24, 80),
            "Dervanto needs a terminal of at least 80 x 25; this one is 80 x 24. "
            "Please enlarge the window, or press Esc to leave.");
  // Three widths that hold whole words and one, 3, narrower than the first word, where words have
  // to be broken.
  for (int columns : {80, 40, 12, 3}) {
    std::string out;
    AppendTooSmallScreen(out, 24, columns);
    // The model does not wrap, so a line too long for it would overwrite its own last column and
    // lose letters, which the text comparison below would show.
    ModelTerminal terminal(columns);
    terminal.Feed(out);
    EXPECT_FALSE(terminal.cursor_visible);
    // The words come back in order, no line is wider than the terminal.
    std::string text;
    for (int r = 1; r <= 24; ++r) {
      std::string line;
      for (int c = 1; c <= columns; ++c) line += terminal.At(r, c).glyph;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.empty()) continue;
      // Rows are joined with a space where the text breaks between words. At width 3 a row may end
      // inside a word, so the pieces are joined directly.
      text += (text.empty() || columns < 12 ? "" : " ") + line;
    }
    // At 3 columns only the first word is compared: its eight letters take at least three rows,
    // and the spaces between later words cannot be recovered from the rows.
    if (columns >= 12) EXPECT_EQ(text, TooSmallMessage(24, columns)) << columns;
    else EXPECT_EQ(text.substr(0, 8), "Dervanto") << columns;
  }
}

}  // namespace
}  // namespace platform
