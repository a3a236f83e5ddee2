// Names and texts from outside the program (archive entries, a distribution's fields, a
// description's values) as the tools print them: every byte or character a terminal would
// act on is written out as \xNN instead, so that printing a name can never move the
// cursor, change the colours or send the terminal a command.
#pragma once

#include <string>
#include <string_view>

namespace termcodec {

// True when the locale named by LC_ALL, LC_CTYPE or LANG (the first one set) has the
// UTF-8 character set, as the terminal's character set is chosen at start-up.
bool OutputIsUtf8();

// `text` with the controls escaped as \xNN (lower-case hex, one escape for each byte):
// - C0 (bytes below 0x20) and DEL (0x7F), in any output;
// - C1 in UTF-8 output: the characters U+0080 to U+009F (both their bytes), and a byte
//   0x80 to 0x9F that is no part of a well-formed character (a terminal may take it for a
//   C1 control on its own);
// - C1 in other output (one byte a character): every byte 0x80 to 0x9F.
// Everything else is kept as it is, malformed UTF-8 included.
std::string ShownText(std::string_view text, bool utf8_output);
// The same for the locale's output (OutputIsUtf8, looked at once).
std::string ShownText(std::string_view text);

// The length of the control that starts `text` (1, or 2 for a UTF-8 C1 character), 0 when
// it starts with none; `text` is well-formed UTF-8. For output that escapes controls in a
// form of its own (JSON's \u00NN).
std::size_t Utf8ControlLength(std::string_view text);

}  // namespace termcodec
