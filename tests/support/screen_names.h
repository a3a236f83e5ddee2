// Names for what the tests expect in a text screen's cells: attributes made of the PC's
// sixteen colours, and the code page 437 glyphs that frames and lines are drawn with.
// A test file takes them all with `using namespace testsupport::cells;`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/colors.h"

namespace testsupport::cells {

using console::kBlack;
using console::kBlue;
using console::kBrown;
using console::kCyan;
using console::kDarkGrey;
using console::kGreen;
using console::kLightBlue;
using console::kLightCyan;
using console::kLightGreen;
using console::kLightGrey;
using console::kLightMagenta;
using console::kLightRed;
using console::kMagenta;
using console::kRed;
using console::kWhite;
using console::kYellow;

// A cell's attribute: the text colour in the low four bits, the background in the three
// above, and the blink bit on top.
constexpr std::uint8_t Colors(console::Color text, console::Color background, bool blink = false) {
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (background & 0x07) << 4 | (text & 0x0F));
}

// Code page 437 line drawing: single and double frames.
inline constexpr std::uint8_t kSingleHorizontal = 0xC4;
inline constexpr std::uint8_t kSingleVertical = 0xB3;
inline constexpr std::uint8_t kSingleTopLeft = 0xDA;
inline constexpr std::uint8_t kSingleTopRight = 0xBF;
inline constexpr std::uint8_t kSingleBottomLeft = 0xC0;
inline constexpr std::uint8_t kSingleBottomRight = 0xD9;
inline constexpr std::uint8_t kDoubleHorizontal = 0xCD;
inline constexpr std::uint8_t kDoubleVertical = 0xBA;
inline constexpr std::uint8_t kDoubleTopLeft = 0xC9;
inline constexpr std::uint8_t kDoubleTopRight = 0xBB;
inline constexpr std::uint8_t kDoubleBottomLeft = 0xC8;
inline constexpr std::uint8_t kDoubleBottomRight = 0xBC;
// Where a rule meets a frame's side: the side's style, then the rule's.
inline constexpr std::uint8_t kSingleVerticalAndRight = 0xC3;
inline constexpr std::uint8_t kSingleVerticalAndLeft = 0xB4;
inline constexpr std::uint8_t kSingleVerticalAndDoubleRight = 0xC6;
inline constexpr std::uint8_t kSingleVerticalAndDoubleLeft = 0xB5;
inline constexpr std::uint8_t kDoubleVerticalAndSingleRight = 0xC7;
inline constexpr std::uint8_t kDoubleVerticalAndSingleLeft = 0xB6;
inline constexpr std::uint8_t kDoubleVerticalAndRight = 0xCC;
inline constexpr std::uint8_t kDoubleVerticalAndLeft = 0xB9;

// A glyph `count` times, as a row of the screen reads.
inline std::string Glyph(std::uint8_t glyph, int count = 1) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(glyph));
}
// A frame's edge or a rule: `left`, `count` times `middle`, `right`.
inline std::string Line(std::uint8_t left, std::uint8_t middle, int count, std::uint8_t right) {
  return Glyph(left) + Glyph(middle, count) + Glyph(right);
}

}  // namespace testsupport::cells
