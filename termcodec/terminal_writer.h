// The screen image -> terminal bytes: the pure part of the terminal backend. It keeps the
// image last sent and turns the next one into the escape sequences that change only the
// cells that differ, so it can be tested and measured without a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "termcodec/text_screen.h"

namespace termcodec {

// Entering: the alternate screen, line wrap (DECAWM) off, the cursor hidden.
inline constexpr std::string_view kTerminalEnter = "\x1b[?1049h\x1b[?7l\x1b[?25l";
// Leaving: colours reset, ASCII selected again, line wrap on, the cursor shown, back to
// the normal screen.
inline constexpr std::string_view kTerminalLeave = "\x1b[0m\x1b(B\x1b[?7h\x1b[?25h\x1b[?1049l";
// Handing the terminal to a child program while staying on the alternate screen.
inline constexpr std::string_view kTerminalLend = "\x1b(B\x1b[?7h\x1b[?25h";

// Where the cursor is and whether it shows; screen coordinates, 1-based.
struct CursorState {
  int row = 1;
  int column = 1;
  bool visible = false;
};

// A PC colour (0 to 7) as the ANSI colour number: the PC puts blue in bit 0 and red in
// bit 2, ANSI the other way round.
constexpr int AnsiColor(int pc_color) {
  return ((pc_color & 1) << 2) | (pc_color & 2) | ((pc_color & 4) >> 2);
}

// Appends the SGR sequence that changes the terminal's colours from `previous` (an
// attribute byte, or -1 when the terminal's colours are unknown) to `attribute`.
void AppendAttributeChange(std::string& out, int previous, std::uint8_t attribute);

// Appends the absolute cursor move to (row, column), 1-based.
void AppendCursorMove(std::string& out, int row, int column);

// How the terminal shows characters beyond ASCII.
enum class TerminalCharset {
  kUtf8,         // every code page 437 glyph as its UTF-8 character
  kDecGraphics,  // only ASCII bytes: frames and lines from the DEC special graphics set,
                 // other glyphs as ASCII stand-ins
};

struct WriterOptions {
  TerminalCharset charset = TerminalCharset::kUtf8;
  // Runs of blanks in one colour go out as erase-characters (ECH) or erase-line (EL),
  // and a full draw starts with the screen cleared in its most common blank colour.
  // These rely on the terminal erasing in the current background colour, as xterm, the
  // Linux console and their descendants do. Off: every changed cell is written.
  bool erase_blank_runs = true;
};

class TerminalWriter {
 public:
  explicit TerminalWriter(WriterOptions options = {}) : options_(options) {}

  // The terminal's size. Erasing to the end of a line, and clearing the screen in a
  // colour, are used only when the terminal is exactly as large as the image: on a larger
  // one they would paint beyond it.
  void SetTerminalSize(int rows, int columns);

  // Appends the bytes that make the terminal show `cells` and the cursor; nothing at all
  // when they are already shown. The first update, and the first after Invalidate,
  // clears the terminal and draws every cell.
  void Update(const ScreenCells& cells, const CursorState& cursor, std::string& out);

  // The terminal's content is no longer what was sent (a child wrote on it, it was
  // resized, a message was shown over it): the next update draws everything again.
  void Invalidate() { valid_ = false; }

 private:
  // Clears the terminal for a full draw.
  void Clear(const ScreenCells& cells, std::string& out);
  // Writes the cells of a row (0-based) that differ from what was sent.
  void UpdateRow(const ScreenCells& cells, int row, std::string& out);
  bool Changed(const ScreenCells& cells, int row, int column) const;
  bool Blank(std::uint8_t byte) const;
  // The end (exclusive) of the run of blanks in one colour that starts at `column`; the
  // column itself when there is no such run or its colour blinks.
  int BlankRunEnd(const ScreenCells& cells, int row, int column) const;
  // Erases the blank run from the cursor's cell to `end` when that costs fewer bytes than
  // writing it; true when it did.
  bool EraseBlankRun(const ScreenCells& cells, int row, int column, int end, std::string& out);
  // The cheapest bytes that move the cursor right along a row, from a known column to a
  // later one, with the terminal's colours and character set as given (updated).
  std::string MoveRight(const ScreenCells& cells, int row, int from, int to, int attribute,
                        int& charset) const;
  // Moves the cursor to (row, column) the cheapest way.
  void MoveTo(const ScreenCells& cells, int row, int column, std::string& out);
  // Appends the glyph of a byte, selecting the character set it needs first.
  void AppendGlyph(std::string& out, std::uint8_t byte, int& charset) const;
  void PutCell(const ScreenCells& cells, int row, int column, std::string& out);

  WriterOptions options_;
  int terminal_rows_ = kScreenRows, terminal_columns_ = kScreenColumns;
  ScreenCells sent_{};
  bool valid_ = false;
  bool redraw_all_ = false;  // this update draws every cell: the terminal shows nothing known
  int charset_ = -1;         // the terminal's G0 set: 0 ASCII, 1 DEC graphics, -1 unknown
  int attribute_ = -1;       // the terminal's current colours, -1 unknown
  int cursor_row_ = 0;       // where the terminal's cursor stands (0-based), -1 unknown
  int cursor_column_ = -1;
  int cursor_visible_ = -1;  // 0 hidden, 1 shown, -1 unknown
};

// The text asking for a larger window, for a terminal of the given size.
std::string TooSmallMessage(int rows, int columns);

// Appends the bytes that clear a terminal of the given size and show TooSmallMessage in
// it, word-wrapped to its width, with the cursor hidden.
void AppendTooSmallScreen(std::string& out, int rows, int columns);

}  // namespace termcodec
