// The SVG of one text screen.
#include <cstdio>
#include <string>

#include "preview/screen_picture.h"
#include "termcodec/cp437.h"

namespace preview {

namespace {

using termcodec::kScreenColumns;
using termcodec::kScreenRows;

// The baseline of a row's text below the row's top: the font's ascent at 16 px, leaving
// its descent inside the cell.
constexpr int kBaseline = 16;
constexpr const char* kFontSize = "17.2";
// The cursor's underline: the last scan lines of the cell, as the PC draws it.
constexpr int kCursorTop = 16;
constexpr int kCursorHeight = 2;

std::uint8_t CharAt(const Screen& screen, int row, int column) {
  return screen.cells[((row - 1) * kScreenColumns + (column - 1)) * 2];
}
std::uint8_t AttrAt(const Screen& screen, int row, int column) {
  return screen.cells[((row - 1) * kScreenColumns + (column - 1)) * 2 + 1];
}

std::string Color(int index) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(kPalette[index & 0x0F]));
  return text;
}

// A cell shows nothing but its background: a blank, or the byte 0, which the PC shows as
// one.
bool IsBlank(std::uint8_t byte) { return byte == ' ' || byte == 0x00; }

void AppendBackgrounds(const Screen& screen, std::string& out) {
  out += "<g shape-rendering=\"crispEdges\">\n";
  for (int row = 1; row <= kScreenRows; ++row) {
    int column = 1;
    while (column <= kScreenColumns) {
      const int color = BackgroundColor(AttrAt(screen, row, column));
      int end = column;
      while (end < kScreenColumns && BackgroundColor(AttrAt(screen, row, end + 1)) == color) ++end;
      out += "<rect x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" +
             std::to_string((row - 1) * kCellHeight) + "\" width=\"" +
             std::to_string((end - column + 1) * kCellWidth) + "\" height=\"" +
             std::to_string(kCellHeight) + "\" fill=\"" + Color(color) + "\"/>\n";
      column = end + 1;
    }
  }
  out += "</g>\n";
}

// The text of columns first..last of a row, all of one attribute, every glyph at its cell.
std::string TextRun(const Screen& screen, int row, int first, int last) {
  std::string xs, glyphs;
  for (int column = first; column <= last; ++column) {
    if (!xs.empty()) xs += ' ';
    xs += std::to_string((column - 1) * kCellWidth);
    const std::uint8_t byte = CharAt(screen, row, column);
    glyphs += XmlEscaped(IsBlank(byte) ? std::string_view(" ") : termcodec::Cp437Glyph(byte));
  }
  return "<text x=\"" + xs + "\" y=\"" + std::to_string((row - 1) * kCellHeight + kBaseline) +
         "\" fill=\"" + Color(TextColor(AttrAt(screen, row, first))) + "\">" + glyphs + "</text>\n";
}

// Every run of one attribute, without the blanks at its ends, of the cells whose blinking
// is `blinking`.
void AppendTexts(const Screen& screen, bool blinking, std::string& out) {
  for (int row = 1; row <= kScreenRows; ++row) {
    int column = 1;
    while (column <= kScreenColumns) {
      const std::uint8_t attribute = AttrAt(screen, row, column);
      int end = column;
      while (end < kScreenColumns && AttrAt(screen, row, end + 1) == attribute) ++end;
      int first = column, last = end;
      while (first <= last && IsBlank(CharAt(screen, row, first))) ++first;
      while (last >= first && IsBlank(CharAt(screen, row, last))) --last;
      if (first <= last && Blinks(attribute) == blinking) out += TextRun(screen, row, first, last);
      column = end + 1;
    }
  }
}

}  // namespace

std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += ch;
        break;
    }
  }
  return out;
}

std::string ScreenSvg(const Screen& screen, std::string_view title) {
  const std::string width = std::to_string(kPictureWidth);
  const std::string height = std::to_string(kPictureHeight);
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
         "\" viewBox=\"0 0 " + width + " " + height +
         "\" font-family=\"DejaVu Sans Mono, monospace\" font-size=\"" + kFontSize +
         "\" xml:space=\"preserve\">\n";
  out += "<title>" + XmlEscaped(title) + "</title>\n";
  out += "<style>text { white-space: pre; }</style>\n";
  AppendBackgrounds(screen, out);
  AppendTexts(screen, false, out);
  // Blinking text: shown the first half of each period, as the PC's blink shows it about
  // twice a second; a still rendering shows it.
  std::string blinking;
  AppendTexts(screen, true, blinking);
  if (!blinking.empty()) {
    out +=
        "<g>\n<animate attributeName=\"visibility\" values=\"visible;hidden\" "
        "keyTimes=\"0;0.5\" dur=\"0.53s\" calcMode=\"discrete\" repeatCount=\"indefinite\"/>\n" +
        blinking + "</g>\n";
  }
  if (screen.cursor_shown && screen.cursor_row >= 1 && screen.cursor_row <= kScreenRows &&
      screen.cursor_column >= 1 && screen.cursor_column <= kScreenColumns) {
    const int color = TextColor(AttrAt(screen, screen.cursor_row, screen.cursor_column));
    out += "<rect x=\"" + std::to_string((screen.cursor_column - 1) * kCellWidth) + "\" y=\"" +
           std::to_string((screen.cursor_row - 1) * kCellHeight + kCursorTop) + "\" width=\"" +
           std::to_string(kCellWidth) + "\" height=\"" + std::to_string(kCursorHeight) +
           "\" fill=\"" + Color(color) + "\"/>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace preview
