// A look over a TOML document before toml++ 3.3 parses it. That version's whitespace test
// reaches an "unreachable" branch for many non-ASCII characters (U+00A1 to U+0499, most of
// U+FB26 to U+FEFE), which is undefined behaviour: it is asked about any character that
// stands outside a string or comment, and about the first character after a backslash in
// a multi-line basic string. Those places are refused here with a clear message.
//
// Where toml++ looks at a character is its own business, though, and a look from outside
// can miss one (a quote inside a number, say). So the document is also shielded: toml++
// gets every character from U+0080 to U+FFFF moved into the private-use plane 15
// (U+F0000 + the code point), where its character tests answer for any character, and the
// texts read back from it are moved back. Nothing toml++ reads is then in the range its
// tests get wrong, whatever the document.
#pragma once

#include <string>
#include <string_view>

namespace pack {

// True when the document can be handed to toml++. Otherwise false, with `line` and
// `column` (from 1, in characters) and `reason` describing the first offending character.
[[nodiscard]] bool TomlSafeToParse(std::string_view document, int& line, int& column,
                                   std::string& reason);

// The document with the characters of U+0080 to U+FFFF shielded as described above (a
// byte order mark at its start stays as it is; malformed UTF-8 stays too, for toml++ to
// refuse). False, with the line, the column and a reason, when the document holds a
// character of plane 15 itself: it would read back as another character.
[[nodiscard]] bool ShieldForToml(std::string_view document, std::string& shielded, int& line,
                                 int& column, std::string& reason);
// A text read from a shielded document, with its characters back where they were.
std::string UnshieldText(std::string_view text);

}  // namespace pack
