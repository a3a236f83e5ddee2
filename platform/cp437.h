// Code page 437 glyphs as UTF-8: what a PC text screen shows for every byte of a cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The UTF-8 form of the glyph a PC shows for the byte; every entry is one printable
// character one column wide (0x00 shows as a space, 0x20 is the space).
std::string_view Cp437Glyph(std::uint8_t byte);

// The code page 437 byte whose glyph is the code point, if any (0x00 is never returned).
std::optional<std::uint8_t> Cp437FromCodePoint(char32_t code_point);

}  // namespace platform
