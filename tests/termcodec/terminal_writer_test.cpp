// The diff writer, checked by running its bytes through a terminal emulator (libvterm) in
// UTF-8 and in ASCII mode, and by exact bytes where the cost matters.
#include "termcodec/terminal_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <vterm.h>

#include "bytes/utf8.h"
#include "termcodec/cp437.h"
#include "termcodec/terminal_mode.h"
#include "tests/support/screen_names.h"

namespace termcodec {
namespace {

using namespace testsupport::cells;

// A real terminal emulator (libvterm) as the model: it shows what an xterm-like terminal
// would make of the bytes, with its own handling of erases (in the current background
// colour), character sets and cursor moves.
class ModelTerminal {
 public:
  // The defaults describe a blank cell in the terminal's default colours, which is also what At
  // returns for a position the emulator does not have.
  struct Cell {
    std::string glyph = " ";
    int fg = -1, bg = -1;  // SGR numbers (30-37, 90-97; 40-47), -1 default
    bool blink = false;
  };

  // The model has as many rows as the image whatever its width, so a wider terminal adds columns
  // at the right and nothing below.
  explicit ModelTerminal(int columns = termcodec::kScreenColumns, bool utf8 = true)
      : columns_(columns), vterm_(vterm_new(termcodec::kScreenRows, columns)) {
    vterm_set_utf8(vterm_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vterm_);
    // The emulator keeps this object's address and hands it back to SetTermProp, so the object
    // must stay where it was built.
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    // The hard reset comes after the callbacks are set, so that property changes it reports
    // already reach cursor_visible.
    vterm_screen_reset(screen_, 1);
  }
  // Freeing the VTerm also frees the screen obtained from it, so screen_ is borrowed and must not
  // be freed by itself.
  ~ModelTerminal() { vterm_free(vterm_); }
  // A copy would free the same emulator twice, and the callbacks would still point to the first
  // object.
  ModelTerminal(const ModelTerminal&) = delete;
  ModelTerminal& operator=(const ModelTerminal&) = delete;

  // The emulator keeps its state between calls, so the output of successive updates can be fed
  // piece by piece, as to a real terminal.
  void Feed(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

  // Rows and columns count from 1 here, as in the escape sequences, and from 0 in libvterm.
  Cell At(int row, int column) const {
    VTermScreenCell cell{};
    Cell result;
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return result;
    // An erased cell holds no character and keeps the default " ", so erased cells and written
    // spaces compare equal; their colours still tell a wrong erase apart.
    if (cell.chars[0] != 0) result.glyph = Utf8(cell.chars[0]);
    result.fg = Sgr(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), 30, 90);
    result.bg = Sgr(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg), 40, 100);
    result.blink = cell.attrs.blink != 0;
    return result;
  }
  bool cursor_visible = true;
  int CursorRow() const { return Cursor().row + 1; }
  int CursorColumn() const { return Cursor().col + 1; }
  int Columns() const { return columns_; }

 private:
  // The library takes plain C function pointers, so this is static and gets its object back
  // through the user pointer. Returning 1 reports the property as handled.
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<ModelTerminal*>(user)->cursor_visible = value->boolean != 0;
    }
    return 1;
  }
  // The slots are positional and the fourth is the one for terminal properties. The table is
  // static because the library keeps a pointer to it.
  static constexpr VTermScreenCallbacks kCallbacks = {
      nullptr, nullptr, nullptr, &SetTermProp, nullptr, nullptr, nullptr, nullptr,
  };

  // Indexes 0 to 7 count from base and 8 to 15 from bright: index 3 gives 33 as a foreground,
  // index 11 gives 93. Default colours and colours without an index give -1.
  static int Sgr(const VTermColor& color, bool is_default, int base, int bright) {
    if (is_default || !VTERM_COLOR_IS_INDEXED(&color)) return -1;
    const int index = color.indexed.idx;
    return index < 8 ? base + index : bright + index - 8;
  }
  static std::string Utf8(std::uint32_t c) {
    std::string out;
    bytes::AppendUtf8(out, c);
    return out;
  }
  // The position comes from the emulator's state layer and counts from 0; CursorRow and
  // CursorColumn add the 1.
  VTermPos Cursor() const {
    VTermPos position{0, 0};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return position;
  }

  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_ = nullptr;
};

// Expects exactly one well-formed character of one to four bytes and checks nothing. For C3 A9 it
// computes 3 << 6 | 0x29 = 0xE9. The cast through unsigned char keeps bytes from 0x80 up from
// turning negative.
char32_t CodePoint(std::string_view utf8) {
  const auto b = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(utf8[i]));
  };
  switch (utf8.size()) {
    case 1:
      return b(0);
    case 2:
      return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
      return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default:
      return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

// Indexed by the PC colour number, whose blue and red bits are swapped against ANSI: PC 1 is blue
// and gives 34, PC 4 is red and gives 31. The entries from 8 on are the bright colours.
constexpr int kFgCodes[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
// Eight entries are enough, because a background has three bits; the fourth bit of that half of
// the attribute is the blink.
constexpr int kBgCodes[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// A cell is two bytes, character then attribute, in row order. Row 5, column 10 of 80 columns lies
// at (4 * 80 + 9) * 2 = 658. Row and column count from 1 and must lie inside the image.
void SetCell(termcodec::ScreenCells& cells, int row, int column, std::uint8_t ch,
             std::uint8_t attr) {
  const std::size_t at = ((row - 1) * termcodec::kScreenColumns + column - 1) * 2;
  cells[at] = ch;
  cells[at + 1] = attr;
}

// The loops set both bytes of each cell, so the result does not depend on what a new ScreenCells
// holds.
ScreenCells Filled(std::uint8_t ch, std::uint8_t attr) {
  ScreenCells cells;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c) SetCell(cells, r, c, ch, attr);
  return cells;
}

// What a terminal in ASCII mode shows for the byte: the DEC special graphics character
// as the emulator draws it (libvterm's less/greater or equal are the slanted forms), or
// the ASCII stand-in.
std::string ShownInAscii(std::uint8_t byte) {
  static const std::map<char, std::string> kDecGraphics = {
      {'j', "┘"}, {'k', "┐"}, {'l', "┌"}, {'m', "└"}, {'n', "┼"}, {'q', "─"}, {'t', "├"},
      {'u', "┤"}, {'v', "┴"}, {'w', "┬"}, {'x', "│"}, {'a', "▒"}, {'`', "◆"}, {'f', "°"},
      {'g', "±"}, {'y', "⩽"}, {'z', "⩾"}, {'{', "π"}, {'}', "£"}, {'~', "·"},
  };
  // A glyph outside the graphics set is its own ASCII byte. "?" marks a graphics byte the map
  // lacks, and the ASCII test goes through all 256 bytes to show that none ends there.
  const AsciiGlyph glyph = Cp437AsciiGlyph(byte);
  if (!glyph.graphics) return std::string(1, glyph.byte);
  const auto found = kDecGraphics.find(glyph.byte);
  return found == kDecGraphics.end() ? "?" : found->second;
}

// Every cell of the model shows the image's glyph in the image's colours; columns beyond
// the image stay blank in the terminal's default colours.
void ExpectShows(const ModelTerminal& terminal, const ScreenCells& cells,
                 TerminalCharset charset = TerminalCharset::kUtf8) {
  // The ASSERT macros leave this helper only, not the test that called it. A caller that must stop
  // after a mismatch has to ask HasFatalFailure itself.
  for (int r = 1; r <= termcodec::kScreenRows; ++r) {
    for (int c = 1; c <= termcodec::kScreenColumns; ++c) {
      const std::size_t at = ((r - 1) * termcodec::kScreenColumns + c - 1) * 2;
      const ModelTerminal::Cell& cell = terminal.At(r, c);
      const std::uint8_t attr = cells[at + 1];
      const std::string glyph = charset == TerminalCharset::kUtf8
                                    ? std::string(Cp437Glyph(cells[at]))
                                    : ShownInAscii(cells[at]);
      ASSERT_EQ(cell.glyph, glyph) << "row " << r << " column " << c;
      // The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and the
      // blink in bit 7. 0x9E is blinking colour 14 on colour 1, so 93 on 44.
      ASSERT_EQ(cell.fg, kFgCodes[attr & 0x0F]) << "row " << r << " column " << c;
      ASSERT_EQ(cell.bg, kBgCodes[(attr >> 4) & 7]) << "row " << r << " column " << c;
      ASSERT_EQ(cell.blink, (attr & 0x80) != 0) << "row " << r << " column " << c;
    }
    // Runs only for a terminal wider than the image. The background is what shows a clear or an
    // erase that spilled over the image's edge.
    for (int c = termcodec::kScreenColumns + 1; c <= terminal.Columns(); ++c) {
      const ModelTerminal::Cell cell = terminal.At(r, c);
      ASSERT_EQ(cell.glyph, " ") << "row " << r << " column " << c << " is outside the image";
      ASSERT_EQ(cell.bg, -1) << "row " << r << " column " << c << " is outside the image";
    }
  }
}

// A full screen in the program's style: a double frame, a title, a highlighted item.
ScreenCells FramedScreen() {
  ScreenCells cells = Filled(' ', Colors(kGreen, kBlack));
  // The comma operator makes both SetCell calls the body of the loop, so the top and bottom lines
  // are drawn together.
  for (int c = 2; c <= 79; ++c)
    SetCell(cells, 1, c, kDoubleHorizontal, Colors(kGreen, kBlack)),
        SetCell(cells, 25, c, kDoubleHorizontal, Colors(kGreen, kBlack));
  // The verticals also overwrite rows 1 and 25, so the corners have to be set after both loops.
  for (int r = 1; r <= 25; ++r)
    SetCell(cells, r, 2, kDoubleVertical, Colors(kGreen, kBlack)),
        SetCell(cells, r, 79, kDoubleVertical, Colors(kGreen, kBlack));
  SetCell(cells, 1, 2, kDoubleTopLeft, Colors(kGreen, kBlack));
  SetCell(cells, 1, 79, kDoubleTopRight, Colors(kGreen, kBlack));
  SetCell(cells, 25, 2, kDoubleBottomLeft, Colors(kGreen, kBlack));
  SetCell(cells, 25, 79, kDoubleBottomRight, Colors(kGreen, kBlack));
  // The title has eight characters and fills columns 36 to 43, with the arrow bytes 0x10 and 0x11
  // at its ends.
  const std::string title = "\x10 Menu \x11";
  for (std::size_t i = 0; i < title.size(); ++i)
    SetCell(cells, 10, 36 + static_cast<int>(i), static_cast<std::uint8_t>(title[i]),
            Colors(kBlack, kGreen));
  // This cell lies outside the frame and in the image's last column, where terminals hold back the
  // wrap after a write, and it brings blink and a bright foreground into the image.
  SetCell(cells, 12, 80, '!', Colors(kWhite, kRed, true));  // last column
  return cells;
}

TEST(TerminalWriter, FullDrawShowsEveryCellInItsColours) {
  termcodec::TerminalWriter writer;
  ModelTerminal terminal;
  const ScreenCells cells = FramedScreen();
  std::string out;
  writer.Update(cells, {1, 1, false}, out);
  // Cleared in the most common colour of its blanks, which are then done.
  EXPECT_EQ(out.rfind("\x1b[0;32;40m\x1b[2J", 0), 0u);
  // The image has 2000 cells, so a draw that wrote each of them would need at least 2000 bytes;
  // the limit shows that the blanks were left to the clear.
  EXPECT_LT(out.size(), 1000u);
  terminal.Feed(out);
  ExpectShows(terminal, cells);
  EXPECT_FALSE(terminal.cursor_visible);
  EXPECT_EQ(terminal.At(10, 36).glyph, "►");
  EXPECT_EQ(terminal.At(10, 43).glyph, "◄");

  // A terminal larger than the image keeps its default colours around the image.
  termcodec::TerminalWriter wide_writer;
  // The size is set before the first Update, because the first draw already depends on it.
  wide_writer.SetTerminalSize(30, 100);
  ModelTerminal wide(100);
  out.clear();
  wide_writer.Update(cells, {1, 1, false}, out);
  // The clear paints the whole terminal in the current background, margin included, so here it
  // must run in the default colours and the image's own blanks are coloured separately.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  wide.Feed(out);
  ExpectShows(wide, cells);
}

// Blank runs in one colour are erased (ECH, or EL up to the edge of a terminal exactly as
// wide as the image) when that is shorter than writing them; the erase uses the colours
// of the run.
TEST(TerminalWriter, BlankRunsAreErasedWhenThatIsShorter) {
  // The expected bytes follow from the costs: 40 blanks take 40 bytes against 5 for "\x1b[40X",
  // but 3 blanks are shorter than the 4 bytes of "\x1b[3X". The 5 blinking blanks are written
  // although an erase would be shorter. On 100 columns EL would run past column 80, so ECH with a
  // count is used.
  const struct {
    const char* what;
    int terminal_columns;
    int row, first, last;  // the span that changes
    std::uint8_t ch, attr;
    std::string bytes;
  } cases[] = {
      {"inside a row", 80, 5, 10, 49, ' ', Colors(kLightGrey, kBlue), "\x1b[5;10H\x1b[44m\x1b[40X"},
      {"to the edge", 80, 5, 41, 80, ' ', Colors(kLightGrey, kBlue), "\x1b[5;41H\x1b[44m\x1b[K"},
      {"to the edge of a wider terminal", 100, 5, 41, 80, ' ', Colors(kLightGrey, kBlue),
       "\x1b[5;41H\x1b[44m\x1b[40X"},
      {"0x00 is a blank too", 80, 5, 10, 49, 0x00, Colors(kLightGrey, kBlue),
       "\x1b[5;10H\x1b[44m\x1b[40X"},
      {"too short to erase", 80, 5, 10, 12, ' ', Colors(kLightGrey, kBlue),
       "\x1b[5;10H\x1b[44m   "},
      {"blinking blanks are written", 80, 5, 10, 14, ' ', Colors(kLightGrey, kBlack, true),
       "\x1b[5;10H\x1b[5m     "},
  };
  for (const auto& c : cases) {
    termcodec::TerminalWriter writer;
    writer.SetTerminalSize(termcodec::kScreenRows, c.terminal_columns);
    ModelTerminal terminal(c.terminal_columns);
    // A fill of 'x' makes each cell of the span a real change, in colours from which only the
    // background or the blink differs.
    termcodec::ScreenCells cells = Filled('x', Colors(kLightGrey, kBlack));
    std::string out;
    writer.Update(cells, {1, 1, false}, out);
    terminal.Feed(out);
    for (int column = c.first; column <= c.last; ++column)
      SetCell(cells, c.row, column, c.ch, c.attr);
    // Emptied so that the comparison sees the second Update alone; the first draw has already gone
    // to the model and must be there for the second to build on.
    out.clear();
    writer.Update(cells, {1, 1, false}, out);
    EXPECT_EQ(out, c.bytes) << c.what;
    terminal.Feed(out);
    // The exact bytes show the cost, the model shows that these bytes also give the right picture.
    ExpectShows(terminal, cells);
  }

  // Only the changed part of a run goes out, and the cells after an erase need a move;
  // a run that ends the row is erased to the end of the line.
  termcodec::TerminalWriter writer;
  // One writer goes through three images here, so each step's bytes build on the image before it.
  termcodec::ScreenCells cells = Filled(' ', Colors(kLightGrey, kBlue));
  std::string out;
  writer.Update(cells, {1, 1, false}, out);
  SetCell(cells, 3, 20, 'A', Colors(kLightGrey, kBlue));
  for (int column = 30; column <= 60; ++column)
    SetCell(cells, 3, column, 'B', Colors(kLightGrey, kBlue));
  SetCell(cells, 3, 70, 'C', Colors(kLightGrey, kBlue));
  out.clear();
  writer.Update(cells, {1, 1, false}, out);
  ModelTerminal terminal;
  std::string first;
  // The first draw of writer was dropped when out was cleared, so a second writer draws the same
  // starting image for the model.
  termcodec::TerminalWriter fresh;
  fresh.Update(Filled(' ', Colors(kLightGrey, kBlue)), {1, 1, false}, first);
  terminal.Feed(first);
  terminal.Feed(out);
  ExpectShows(terminal, cells);
  // Columns 71 to 80 are already blank in the same colours, so erasing from 20 to the end of the
  // line is right, and "\x1b[K" is shorter than an ECH with a count. The colours have not changed,
  // so no colour sequence is expected.
  termcodec::ScreenCells cleared = cells;
  for (int column = 20; column <= 70; ++column)
    SetCell(cleared, 3, column, ' ', Colors(kLightGrey, kBlue));
  out.clear();
  writer.Update(cleared, {1, 1, false}, out);
  EXPECT_EQ(out, "\x1b[3;20H\x1b[K");
  terminal.Feed(out);
  ExpectShows(terminal, cleared);
}

// Without UTF-8 only ASCII bytes go out: frames and lines in the DEC special graphics
// set (double lines as single ones), selected only when needed, and the stand-ins.
TEST(TerminalWriter, AsciiTerminalGetsFramesFromTheGraphicsSet) {
  termcodec::TerminalWriter writer({TerminalCharset::kDecGraphics});
  // The model must leave UTF-8 mode as well, to match the character set given to the writer.
  ModelTerminal terminal(termcodec::kScreenColumns, /*utf8=*/false);
  termcodec::ScreenCells cells = FramedScreen();
  // The text starts at column 10, which puts \x82 at column 18 and \x18 at column 22, the cells
  // looked at below.
  const std::string text = "ABC def \x82t\xe9 \x18\x19 \xb0";
  for (std::size_t i = 0; i < text.size(); ++i)
    SetCell(cells, 5, 10 + static_cast<int>(i), static_cast<std::uint8_t>(text[i]),
            Colors(kGreen, kBlack));
  std::string out;
  writer.Update(cells, {1, 1, false}, out);
  // Checked before feeding, on the raw bytes, since the model alone would not show that a byte
  // above 0x7F had gone out.
  for (unsigned char b : out) ASSERT_LT(b, 0x80) << "byte " << int(b);
  terminal.Feed(out);
  ExpectShows(terminal, cells, TerminalCharset::kDecGraphics);
  EXPECT_EQ(terminal.At(1, 2).glyph, "┌");
  EXPECT_EQ(terminal.At(1, 40).glyph, "─");
  EXPECT_EQ(terminal.At(1, 79).glyph, "┐");
  EXPECT_EQ(terminal.At(12, 2).glyph, "│");
  EXPECT_EQ(terminal.At(25, 79).glyph, "┘");
  EXPECT_EQ(terminal.At(10, 36).glyph, ">");
  EXPECT_EQ(terminal.At(5, 18).glyph, "e");  // é
  EXPECT_EQ(terminal.At(5, 22).glyph, "^");  // the arrow up
  // Upper-case text after a frame needs no switch back, lower-case text does.
  EXPECT_NE(out.find("\x1b(0lqq"), std::string::npos);
  // The DEC set leaves capitals and the space as they are, so "ABC " can go out while it is still
  // selected. Lower-case letters would turn into symbols, f into the degree sign for one, so the
  // switch has to come before "def".
  EXPECT_NE(out.find("ABC \x1b(Bdef"), std::string::npos) << testing::PrintToString(out);
  // Leaving hands the shell an ASCII terminal again.
  terminal.Feed(termcodec::kTerminalLeave);
  // If the graphics set were still selected, this q would show as a horizontal line.
  terminal.Feed("\x1b[1;1Hq");
  EXPECT_EQ(terminal.At(1, 1).glyph, "q");

  // Goes through all byte values: the byte sent must be printable ASCII whether or not it belongs
  // to the graphics set.
  for (int byte = 0; byte < 256; ++byte) {
    const AsciiGlyph glyph = Cp437AsciiGlyph(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(glyph.byte >= 0x20 && glyph.byte < 0x7F) << "byte " << byte;
    if (glyph.graphics) {
      EXPECT_NE(ShownInAscii(static_cast<std::uint8_t>(byte)), "?") << byte;
    }
  }
}

TEST(TerminalWriter, ChangesCostOnlyTheChangedCells) {
  // A base in a single colour leaves the writer with those colours current, so a row of the table
  // names a colour only where its cell differs from light grey on black.
  const ScreenCells base = Filled(' ', Colors(kLightGrey, kBlack));
  const struct {
    const char* what;
    int row, column;
    std::uint8_t ch, attr;
    std::string bytes;
  } cases[] = {
      {"same colours", 5, 10, 'X', Colors(kLightGrey, kBlack), "\x1b[5;10HX"},
      {"first column", 7, 1, 'Y', Colors(kLightGrey, kBlack), "\x1b[7HY"},
      {"yellow on blue", 5, 10, 'X', Colors(kYellow, kBlue), "\x1b[5;10H\x1b[93;44mX"},
      {"blinking", 5, 10, 'X', Colors(kLightGrey, kBlack, true), "\x1b[5;10H\x1b[5mX"},
      {"code page 437", 5, 10, kDoubleTopLeft, Colors(kLightGrey, kBlack),
       "\x1b[5;10H\xe2\x95\x94"},
  };
  for (const auto& c : cases) {
    // A new writer for each row, so that colours and cursor position left by one case cannot
    // shorten the next.
    termcodec::TerminalWriter writer;
    std::string out;
    writer.Update(base, {1, 1, false}, out);
    termcodec::ScreenCells changed = base;
    SetCell(changed, c.row, c.column, c.ch, c.attr);
    out.clear();
    writer.Update(changed, {1, 1, false}, out);
    EXPECT_EQ(out, c.bytes) << c.what;
    out.clear();
    // The writer has to remember what it sent: the same image and cursor again give no bytes at
    // all, not even a cursor move.
    writer.Update(changed, {1, 1, false}, out);
    EXPECT_EQ(out, "") << c.what << ": nothing changed, nothing sent";
  }
}

TEST(TerminalWriter, ColourChangesNameOnlyWhatChanged) {
  // A previous value of -1 means the colours are unknown: the sequence then starts with a reset
  // and names both colours. It is an int because all 256 byte values are valid attributes.
  const struct {
    int previous;
    std::uint8_t attribute;
    std::string bytes;
  } cases[] = {
      {-1, Colors(kLightGrey, kBlack), "\x1b[0;37;40m"},
      {-1, Colors(kYellow, kBlue, true), "\x1b[0;5;93;44m"},
      {Colors(kLightGrey, kBlack), Colors(kLightGrey, kBlack), ""},
      {Colors(kLightGrey, kBlack), Colors(kWhite, kBlack), "\x1b[97m"},
      {Colors(kLightGrey, kBlack), Colors(kLightGrey, kBlue), "\x1b[44m"},
      {Colors(kLightGrey, kBlack, true), Colors(kLightGrey, kBlack), "\x1b[25m"},
      {Colors(kGreen, kBlack), Colors(kBlack, kRed), "\x1b[30;41m"},
  };
  for (const auto& c : cases) {
    std::string out;
    termcodec::AppendAttributeChange(out, c.previous, c.attribute);
    EXPECT_EQ(out, c.bytes) << c.previous << " -> " << int(c.attribute);
  }
}

TEST(TerminalWriter, EveryPcColourMapsToItsAnsiNumber) {
  ModelTerminal terminal;
  termcodec::TerminalWriter writer;
  termcodec::ScreenCells cells = Filled(' ', Colors(kLightGrey, kBlack));
  // The grid puts background bg in row 1 + bg and foreground fg in column 1 + fg. With bg below 8
  // the blink bit stays clear: bg 4 and fg 1 give 0x41, expected as 34 on 41. The letter o keeps
  // the cells from being treated as blanks, so the foreground is sent too.
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 8; ++bg)
      SetCell(cells, 1 + bg, 1 + fg, 'o', static_cast<std::uint8_t>(bg << 4 | fg));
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
      {0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x0D, "♪"}, {0x10, "►"},
      {0x11, "◄"}, {0x18, "↑"}, {0x19, "↓"}, {0x1B, "←"}, {'A', "A"},
      {0x7F, "⌂"}, {0x82, "é"}, {0xB3, "│"}, {0xBA, "║"}, {0xC4, "─"},
      {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFF, "\u00a0"},
  };
  for (const auto& c : cases) EXPECT_EQ(termcodec::Cp437Glyph(c.byte), c.glyph) << int(c.byte);
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view glyph = termcodec::Cp437Glyph(static_cast<std::uint8_t>(byte));
    ASSERT_FALSE(glyph.empty()) << byte;
    const auto lead = static_cast<unsigned char>(glyph[0]);
    // The first byte of a UTF-8 character gives its length: 0xE2 falls below 0xF0, so three bytes.
    // A glyph of two characters, or a cut one, would fail the comparison.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(glyph.size(), length) << "byte " << byte << " is one character";
    EXPECT_GE(lead, 0x20) << "byte " << byte << " is never a control character";
    // Below 0x20 the way back need not give the same byte: 0x00 is shown as a space, and a space
    // maps to 0x20.
    if (byte >= 0x20) {
      EXPECT_EQ(termcodec::Cp437FromCodePoint(CodePoint(glyph)), byte) << "round trip";
    }
  }
  EXPECT_EQ(termcodec::Cp437FromCodePoint(U'╔'), kDoubleTopLeft);
  EXPECT_EQ(termcodec::Cp437FromCodePoint(U' '), 0x20);
  // A character the code page lacks gives no value instead of a substitute.
  EXPECT_EQ(termcodec::Cp437FromCodePoint(U'€'), std::nullopt);
}

TEST(TerminalWriter, CursorShowsOnlyWhenVisibleAndWhereTheScreenHasIt) {
  termcodec::TerminalWriter writer;
  ModelTerminal terminal;
  const ScreenCells cells = Filled(' ', Colors(kLightGrey, kBlack));
  std::string out;
  // The position is read after the whole draw has been fed, so the move to 12, 30 has to come
  // after the cells are drawn.
  writer.Update(cells, {12, 30, true}, out);
  terminal.Feed(out);
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.CursorRow(), 12);
  EXPECT_EQ(terminal.CursorColumn(), 30);

  out.clear();
  writer.Update(cells, {12, 30, true}, out);
  EXPECT_EQ(out, "");
  // The string is still empty from the step before, so it needs no clearing. Hiding the cursor
  // sends the hide sequence alone, without a move.
  writer.Update(cells, {12, 30, false}, out);
  EXPECT_EQ(out, "\x1b[?25l");
}

TEST(TerminalWriter, InvalidateDrawsEverythingAgain) {
  termcodec::TerminalWriter writer;
  const ScreenCells cells = FramedScreen();
  std::string first;
  writer.Update(cells, {1, 1, false}, first);
  // The second draw must equal the first byte for byte, so Invalidate has to forget the colours
  // and the cursor as well as the cells.
  writer.Invalidate();
  std::string again;
  writer.Update(cells, {1, 1, false}, again);
  EXPECT_EQ(again, first);
}

TEST(TerminalWriter, RandomChangesKeepTheTerminalEqualToTheImage) {
  // Any sequence of changes, in both character sets, with and without the erases, on a
  // terminal wider than the image too: the model always shows the last image (cursor
  // tracking at the last column, bridged gaps, erased runs, colours, character sets).
  const struct {
    TerminalCharset charset;
    bool erase;
    int columns;
  } configurations[] = {
      {TerminalCharset::kUtf8, true, kScreenColumns},
      {TerminalCharset::kUtf8, true, 100},
      {TerminalCharset::kDecGraphics, true, kScreenColumns},
      {TerminalCharset::kDecGraphics, true, 100},
      {TerminalCharset::kUtf8, false, kScreenColumns},
  };
  for (const auto& configuration : configurations) {
    const bool utf8 = configuration.charset == TerminalCharset::kUtf8;
    SCOPED_TRACE(std::string(utf8 ? "UTF-8" : "ASCII") + (configuration.erase ? ", erases" : "") +
                 ", " + std::to_string(configuration.columns) + " columns");
    // A fixed seed makes a failure repeatable. The numbers are reduced with % because the standard
    // fixes the output of mt19937 but not that of its distributions.
    std::mt19937 random(1234 + configuration.columns);
    termcodec::TerminalWriter writer({configuration.charset, configuration.erase});
    writer.SetTerminalSize(termcodec::kScreenRows, configuration.columns);
    ModelTerminal terminal(configuration.columns, utf8);
    // The same cells, writer and model go through all rounds of a configuration, so an error in
    // the writer's idea of the terminal can surface rounds later.
    termcodec::ScreenCells cells = FramedScreen();
    std::string out;
    writer.Update(cells, {1, 1, false}, out);
    terminal.Feed(out);
    const std::uint8_t attributes[] = {Colors(kGreen, kBlack), Colors(kLightGrey, kBlack),
                                       Colors(kYellow, kBlue), Colors(kBlack, kLightGrey),
                                       Colors(kWhite, kRed),   Colors(kLightGrey, kBlack, true)};
    // The space is listed twice to be drawn more often. 0xFF looks blank but is a no-break space
    // in UTF-8, so an erase in its place would show up as a wrong glyph.
    const std::uint8_t blanks[] = {' ', ' ', 0x00, 0xFF};
    for (int round = 0; round < 300; ++round) {
      const int changes = 1 + static_cast<int>(random() % 40);
      for (int i = 0; i < changes; ++i) {
        const int row = 1 + static_cast<int>(random() % termcodec::kScreenRows);
        const int column = 1 + static_cast<int>(random() % kScreenColumns);
        const std::uint8_t attribute = attributes[random() % std::size(attributes)];
        // About one change in four is a span of up to 60 cells, cut at the last column, which
        // gives runs long enough to be worth erasing and some that reach the edge.
        if (random() % 4 == 0) {
          // A cleared span, as windows and fields are cleared.
          const int end = std::min(kScreenColumns, column + static_cast<int>(random() % 60));
          const std::uint8_t blank = blanks[random() % std::size(blanks)];
          for (int c = column; c <= end; ++c) SetCell(cells, row, c, blank, attribute);
        } else {
          // Any byte may appear, control codes included, because the image holds code page bytes
          // and the writer must turn them into glyphs.
          SetCell(cells, row, column, static_cast<std::uint8_t>(random() % 256), attribute);
        }
      }
      out.clear();
      writer.Update(cells, {1, 1, false}, out);
      if (!utf8) {
        for (unsigned char b : out) ASSERT_LT(b, 0x80) << "byte " << int(b);
      }
      terminal.Feed(out);
      ExpectShows(terminal, cells, configuration.charset);
      // ExpectShows has ended only itself; without this return the remaining rounds would report
      // the same damage again and again.
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(TerminalWriter, TooSmallScreenAsksForALargerWindow) {
  // The arguments are rows then columns, while the message names the width first.
  EXPECT_EQ(termcodec::TooSmallMessage(24, 80),
            "Dervanto needs a terminal of at least 80 x 25; this one is 80 x 24. "
            "Please enlarge the window, or press Esc to leave.");
  for (int columns : {80, 40, 12, 3}) {
    std::string out;
    // The 24 rows are one fewer than the image needs, so the screen counts as too small at all
    // four widths.
    termcodec::AppendTooSmallScreen(out, 24, columns);
    ModelTerminal terminal(columns);
    terminal.Feed(out);
    EXPECT_FALSE(terminal.cursor_visible);
    // The words come back in order, no line is wider than the terminal.
    std::string text;
    for (int r = 1; r <= 24; ++r) {
      std::string line;
      for (int c = 1; c <= columns; ++c) line += terminal.At(r, c).glyph;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // Blank lines are skipped, so the check does not depend on how the message is placed
      // vertically.
      if (line.empty()) continue;
      // From 12 columns on, the words fit and lines break at spaces, so a space is put back
      // between lines. At 3 columns words are cut, and the pieces are joined directly.
      text += (text.empty() || columns < 12 ? "" : " ") + line;
    }
    // At 3 columns the trimmed lines no longer show where a space was, so only the first word,
    // eight letters over three lines, is compared.
    if (columns >= 12)
      EXPECT_EQ(text, termcodec::TooSmallMessage(24, columns)) << columns;
    else
      EXPECT_EQ(text.substr(0, 8), "Dervanto") << columns;
  }
}

TEST(TerminalMode, LocaleAndTermDecideHowToSpeak) {
  // With a loaded locale the codeset decides; otherwise the character set is taken from the
  // locale's name, after the dot and before any @.
  const struct {
    bool loaded;
    const char* codeset;
    const char* name;
    TerminalCharset charset;
  } cases[] = {
      {true, "UTF-8", "", TerminalCharset::kUtf8},
      {true, "utf8", "", TerminalCharset::kUtf8},
      {true, "ANSI_X3.4-1968", "C", TerminalCharset::kDecGraphics},
      {true, "ISO-8859-1", "de_DE.ISO-8859-1", TerminalCharset::kDecGraphics},
      // Not loaded: the name's character set, the modifier left aside.
      {false, "", "en_US.UTF-8", TerminalCharset::kUtf8},
      {false, "", "de_DE.utf8@euro", TerminalCharset::kUtf8},
      {false, "", "de_DE.ISO-8859-15@euro", TerminalCharset::kDecGraphics},
      {false, "", "en_US", TerminalCharset::kDecGraphics},
      {false, "", "", TerminalCharset::kDecGraphics},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(termcodec::CharsetForLocale(c.loaded, c.codeset, c.name), c.charset)
        << c.codeset << " " << c.name;
  }
  // A returned value means the terminal is refused; a null name, as getenv gives for an unset
  // variable, is accepted.
  EXPECT_TRUE(termcodec::UnusableTerminal("dumb").has_value());
  for (const char* term : {"xterm-256color", "linux", "screen", "vt100", ""}) {
    EXPECT_FALSE(termcodec::UnusableTerminal(term).has_value()) << term;
  }
  EXPECT_FALSE(termcodec::UnusableTerminal(nullptr).has_value());

  // GNU screen erases in the default colours: no erases there; tmux, also TERM=screen, does.
  EXPECT_FALSE(termcodec::ErasesInCurrentColour("screen", "1234.pts-0.host"));
  // A longer name that starts with "screen." is treated like "screen" itself.
  EXPECT_FALSE(termcodec::ErasesInCurrentColour("screen.xterm-256color", "1234.pts-0.host"));
  EXPECT_TRUE(termcodec::ErasesInCurrentColour("screen", nullptr));
  // The second argument matters only together with a screen name: alone it does not turn the
  // erases off.
  EXPECT_TRUE(termcodec::ErasesInCurrentColour("xterm-256color", "1234.pts-0.host"));
  EXPECT_TRUE(termcodec::ErasesInCurrentColour(nullptr, nullptr));
}

}  // namespace
}  // namespace termcodec
