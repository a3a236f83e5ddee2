// Whether a text file is UTF-8, and where it stops being so.
#pragma once

#include <cstddef>
#include <string_view>

namespace pack {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF). Otherwise false, with the line (from 1) and the byte offset of the first bad
// sequence.
bool IsUtf8(std::string_view text, int& line, std::size_t& offset);

// The text without a leading UTF-8 byte-order mark.
std::string_view WithoutByteOrderMark(std::string_view text);

}  // namespace pack
