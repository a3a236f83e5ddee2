// Inside the console: composing a screen text once from its format, and writing texts
// literally at computed positions.
#pragma once

#include <cstdarg>
#include <string_view>

#include "console/console.h"

namespace console::internal {

// A formatted text of at most kTextLimit characters in its 1000-byte buffer.
struct FormattedText {
  char buffer[kTextLimit + 1] = {};
  int length = 0;
  std::string_view View() const { return {buffer, static_cast<std::size_t>(length)}; }
};

// Formats into `out`; a longer result is reported ("Text too long.") and cut to
// kTextLimit characters.
void FormatText(FormattedText& out, const char* format, va_list args);

// Writes `text` literally from (row, column) of the current window.
void WriteAt(int row, int column, std::string_view text);
// Writes `text` literally, centred on the 80 columns.
void WriteCentered(int row, std::string_view text);

}  // namespace console::internal
