// Code page 437 glyphs as UTF-8: what a PC text screen shows for every byte of a cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace termcodec {

// The UTF-8 form of the glyph a PC shows for the byte; every entry is one printable
// character one column wide (0x00 shows as a space, 0x20 is the space).
std::string_view Cp437Glyph(std::uint8_t byte);

// A glyph for a terminal that takes ASCII bytes only: the byte to send, and whether it is
// meant in the DEC special graphics set (which the terminal then has to have selected).
struct AsciiGlyph {
  char byte;
  bool graphics;
};

// Frames, rules and shades come from the DEC special graphics set (double lines as single
// ones, so frames stay frames); the other glyphs beyond ASCII get an ASCII stand-in (the
// letter without its accent, '>' for a right-pointing triangle, ...). Every byte is a
// printable character one column wide.
AsciiGlyph Cp437AsciiGlyph(std::uint8_t byte);

// The code page 437 byte whose glyph is the code point, if any (0x00 is never returned).
std::optional<std::uint8_t> Cp437FromCodePoint(char32_t code_point);

}  // namespace termcodec
