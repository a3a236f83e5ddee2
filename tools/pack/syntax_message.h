// A TOML syntax error in the builder's own words: what the description should hold at
// the place the parser stopped, and how to write it.
#pragma once

#include <string>
#include <string_view>

namespace pack {

// `parser_words` is the parser's own description of the error ("Error while parsing
// CONTEXT: DETAIL"); the reason returned is the builder's, for "FILE:LINE:COLUMN: syntax:".
std::string SyntaxReason(std::string_view parser_words);

}  // namespace pack
