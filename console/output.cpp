// Clearing, moving and formatted text output at positions.
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/text_format.h"
#include "platform/screen.h"

namespace console {
namespace internal {

void FormatText(FormattedText& out, const char* format, va_list args) {
  // A null format counts as an empty text. The result is the length the whole text would have had,
  // not what was stored, which lets the check below notice a cut.
  const int wanted = std::vsnprintf(out.buffer, sizeof out.buffer, format ? format : "", args);
  if (wanted < 0) {  // an encoding error leaves nothing to show
    out.buffer[0] = '\0';
    out.length = 0;
    return;
  }
  // The buffer holds kTextLimit characters and the terminator, so a text of exactly 999 passes and
  // one of 1000 is reported.
  if (wanted > kTextLimit) ConsoleCheckFailed("Text too long.", __LINE__);
  // The text is a terminated one: a "%c" of 0 ends it there, for writing and measuring
  // alike (vsnprintf kept at most the first 999 characters).
  out.length = static_cast<int>(std::strlen(out.buffer));
}

// The text goes out as it is, without a format pass, so a percent sign in a menu item stays a
// plain character.
void WriteAt(int row, int column, std::string_view text) {
  platform::Screen().SetPosition(row, column);
  platform::Screen().Output(text);
}

void WriteCentered(int row, std::string_view text) {
  WriteAt(row, CenteredColumn(static_cast<int>(text.size())), text);
}

}  // namespace internal

using internal::FormattedText;
using internal::FormatText;

void ClearScreen() {
  platform::Screen().SetFullWindow();
  platform::Screen().ClearWindow();
}

void ClearArea(int top, int left, int bottom, int right) {
  termcodec::TextScreen& screen = platform::Screen();
  screen.SetWindow(top, left, bottom, right);
  screen.ClearWindow();
  // The full window is set afterwards, not the one the caller may have had.
  screen.SetFullWindow();
}

void MoveTo(int row, int column) { platform::Screen().SetPosition(row, column); }

void MoveBy(int rows, int columns) {
  const termcodec::TextScreen& screen = platform::Screen();
  MoveTo(screen.Row() + rows, screen.Column() + columns);
}

void PutText(const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  platform::Screen().Output(text.View());
}

void PutAt(int row, int column, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  internal::WriteAt(row, column, text.View());
}

// The text ends just before `column`: five characters at column 80 start at 75 and fill 75 to 79.
void PutRight(int row, int column, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  internal::WriteAt(row, column - text.length, text.View());
}

void PutCentered(int row, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  internal::WriteCentered(row, text.View());
}

void PutCenteredAt(int row, int column, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  // Halving rounds down: five characters around column 40 start at 38 and end at 42, four end at
  // 41.
  internal::WriteAt(row, column - text.length / 2, text.View());
}

void PutInWindow(int top, int left, int bottom, int right, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  termcodec::TextScreen& screen = platform::Screen();
  screen.SetWindow(top, left, bottom, right);
  screen.ClearWindow();
  // Wrapping is switched on just for this text and the earlier setting comes back, while the
  // window ends as the full one.
  const bool previous_wrap = screen.SetWrap(true);
  screen.Output(text.View());
  screen.SetWrap(previous_wrap);
  screen.SetFullWindow();
}

void PutSpaces(int count) {
  // A negative count would turn into a huge size in the cast below.
  if (count <= 0) return;
  platform::Screen().Output(std::string(static_cast<std::size_t>(count), ' '));
}

}  // namespace console
