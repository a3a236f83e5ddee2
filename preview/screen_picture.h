// A text screen as a picture: an SVG of its 80 x 25 cells, and the page that shows a
// series of them. Pure: the cells come from a termcodec screen image, the output is text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "termcodec/text_screen.h"

namespace preview {

// The cell size in pixels, the same in every picture, so that a cell's place in a
// rendering is known: column c (1-based) starts at (c - 1) * kCellWidth.
inline constexpr int kCellWidth = 10;
inline constexpr int kCellHeight = 20;
inline constexpr int kPictureWidth = termcodec::kScreenColumns * kCellWidth;
inline constexpr int kPictureHeight = termcodec::kScreenRows * kCellHeight;

// The 16 colours of the PC's text modes, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A screen at one moment: its cells (character and attribute, as termcodec keeps them)
// and the cursor, when it shows.
struct Screen {
  termcodec::ScreenCells cells{};
  bool cursor_shown = false;
  int cursor_row = 1, cursor_column = 1;  // 1-based screen coordinates
};

// The colours of an attribute byte: text 0-15, background 0-7 (bit 7 is blink, as on the
// PC with blinking enabled).
inline int TextColor(std::uint8_t attribute) { return attribute & 0x0F; }
inline int BackgroundColor(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
inline bool Blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

// The SVG of the screen: one rectangle per run of cells of one background colour in a
// row, one text element per run of characters of one attribute (each glyph placed at its
// cell, so that the font's own advance does not matter), the code page 437 glyphs as their
// Unicode characters. Blinking text is drawn visible and blinks with an animation of its
// own; the cursor is an underline in the text colour of its cell. `title` names the
// picture. The same screen always gives the same bytes.
std::string ScreenSvg(const Screen& screen, std::string_view title);

// One picture of a series: its file (beside the page) and the screen's name.
struct PageEntry {
  std::string file;
  std::string name;
};

// The layout of the page, fixed so that a rendering of it can be checked cell by cell:
// a heading, then one section per picture, its caption above it.
inline constexpr int kPageHeadingHeight = 60;
inline constexpr int kCaptionHeight = 30;
inline constexpr int kSectionHeight = kCaptionHeight + kPictureHeight + 20;
// The top of picture `index` (from 0) on the page.
inline constexpr int PictureTop(std::size_t index) {
  return kPageHeadingHeight + static_cast<int>(index) * kSectionHeight + kCaptionHeight;
}
inline constexpr int PageHeight(std::size_t count) {
  return kPageHeadingHeight + static_cast<int>(count) * kSectionHeight;
}

// The HTML page that shows the pictures in order with their numbers and names, under the
// heading `title`.
std::string IndexPage(std::string_view title, std::span<const PageEntry> entries);

// `text` with &, <, >, " and ' as XML character references.
std::string XmlEscaped(std::string_view text);

}  // namespace preview
