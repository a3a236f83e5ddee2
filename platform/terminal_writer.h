// The screen image -> terminal bytes: the pure part of the terminal backend. It keeps the
// image last sent and turns the next one into the escape sequences that change only the
// cells that differ, so it can be tested and measured without a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

// Entering: the alternate screen, line wrap (DECAWM) off, the cursor hidden.
inline constexpr std::string_view kTerminalEnter = "\x1b[?1049h\x1b[?7l\x1b[?25l";
// Leaving: colours reset, line wrap on, the cursor shown, back to the normal screen.
inline constexpr std::string_view kTerminalLeave = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Handing the terminal to a child program while staying on the alternate screen.
inline constexpr std::string_view kTerminalLend = "\x1b[?7h\x1b[?25h";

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
  kUtf8,        // every code page 437 glyph as its UTF-8 character
  kDecGraphics, // only ASCII bytes: frames and lines from the DEC special graphics set,
                // other glyphs as ASCII stand-ins
};

struct WriterOptions {
  TerminalCharset charset = TerminalCharset::kUtf8;
  // Runs of blanks in one colour go out as erase-line / erase-characters.
  bool erase_blank_runs = true;
};

class TerminalWriter {
 public:
  explicit TerminalWriter(WriterOptions options = {}) : options_(options) {}

  // Appends the bytes that make the terminal show `cells` and the cursor. The first
  // update, and the first after Invalidate, clears the terminal and draws every cell.
  void Update(const ScreenCells& cells, const CursorState& cursor, std::string& out);

  // The terminal's content is no longer what was sent (a child wrote on it, it was
  // resized, a message was shown over it): the next update draws everything again.
  void Invalidate() { valid_ = false; }
  bool Valid() const { return valid_; }

 private:
  // Writes the cells of a row (0-based) that differ from what was sent.
  void UpdateRow(const ScreenCells& cells, int row, std::string& out);
  void PutCell(const ScreenCells& cells, int row, int column, std::string& out);

  WriterOptions options_;
  ScreenCells sent_{};
  bool valid_ = false;
  int attribute_ = -1;    // the terminal's current colours, -1 unknown
  int cursor_row_ = 0;    // where the terminal's cursor stands (0-based), -1 unknown
  int cursor_column_ = -1;
  int cursor_visible_ = -1;  // 0 hidden, 1 shown, -1 unknown
};

// The text asking for a larger window, for a terminal of the given size.
std::string TooSmallMessage(int rows, int columns);

// Appends the bytes that clear a terminal of the given size and show TooSmallMessage in
// it, word-wrapped to its width, with the cursor hidden.
void AppendTooSmallScreen(std::string& out, int rows, int columns);

}  // namespace platform
