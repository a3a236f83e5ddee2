// A look over a TOML document before toml++ 3.3 parses it. That version's whitespace test
// reaches an "unreachable" branch for many non-ASCII characters (U+00A1 to U+0499, most of
// U+FB26 to U+FEFE), which is undefined behaviour: it is asked about any character that
// stands outside a string or comment, and about the first character after a backslash in
// a multi-line basic string. Those places are refused here with a clear message; non-ASCII
// characters inside strings and comments are left to the parser.
#pragma once

#include <string>
#include <string_view>

namespace pack {

// True when the document can be handed to toml++. Otherwise false, with `line` (from 1)
// and `reason` describing the first offending character.
bool TomlSafeToParse(std::string_view document, int& line, std::string& reason);

}  // namespace pack
