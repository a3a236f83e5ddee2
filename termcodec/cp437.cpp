// The glyph table of code page 437, the PC's text screen character set.
#include "termcodec/cp437.h"

#include <array>

namespace termcodec {
namespace {

// One entry per byte. Below 0x20 the PC shows pictures, not control functions; 0x00 and
// 0xFF show as blanks.
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻",  "♥", "♦",  "♣", "♠", "•",  // 00
    "◘", "○", "◙",  "♂", "♀",  "♪", "♫", "☼",  // 08
    "►", "◄", "↕",  "‼", "¶",  "§", "▬", "↨",  // 10
    "↑", "↓", "→",  "←", "∟",  "↔", "▲", "▼",  // 18
    " ", "!", "\"", "#", "$",  "%", "&", "'",  // 20
    "(", ")", "*",  "+", ",",  "-", ".", "/",  // 28
    "0", "1", "2",  "3", "4",  "5", "6", "7",  // 30
    "8", "9", ":",  ";", "<",  "=", ">", "?",  // 38
    "@", "A", "B",  "C", "D",  "E", "F", "G",  // 40
    "H", "I", "J",  "K", "L",  "M", "N", "O",  // 48
    "P", "Q", "R",  "S", "T",  "U", "V", "W",  // 50
    "X", "Y", "Z",  "[", "\\", "]", "^", "_",  // 58
    "`", "a", "b",  "c", "d",  "e", "f", "g",  // 60
    "h", "i", "j",  "k", "l",  "m", "n", "o",  // 68
    "p", "q", "r",  "s", "t",  "u", "v", "w",  // 70
    "x", "y", "z",  "{", "|",  "}", "~", "⌂",  // 78
    "Ç", "ü", "é",  "â", "ä",  "à", "å", "ç",  // 80
    "ê", "ë", "è",  "ï", "î",  "ì", "Ä", "Å",  // 88
    "É", "æ", "Æ",  "ô", "ö",  "ò", "û", "ù",  // 90
    "ÿ", "Ö", "Ü",  "¢", "£",  "¥", "₧", "ƒ",  // 98
    "á", "í", "ó",  "ú", "ñ",  "Ñ", "ª", "º",  // A0
    "¿", "⌐", "¬",  "½", "¼",  "¡", "«", "»",  // A8
    "░", "▒", "▓",  "│", "┤",  "╡", "╢", "╖",  // B0
    "╕", "╣", "║",  "╗", "╝",  "╜", "╛", "┐",  // B8
    "└", "┴", "┬",  "├", "─",  "┼", "╞", "╟",  // C0
    "╚", "╔", "╩",  "╦", "╠",  "═", "╬", "╧",  // C8
    "╨", "╤", "╥",  "╙", "╘",  "╒", "╓", "╫",  // D0
    "╪", "┘", "┌",  "█", "▄",  "▌", "▐", "▀",  // D8
    "α", "ß", "Γ",  "π", "Σ",  "σ", "µ", "τ",  // E0
    "Φ", "Θ", "Ω",  "δ", "∞",  "φ", "ε", "∩",  // E8
    "≡", "±", "≥",  "≤", "⌠",  "⌡", "÷", "≈",  // F0
    "°", "∙", "·",  "√", "ⁿ",  "²", "■", " ",  // F8
};

// Below 0x20 and from 0x7F: an ASCII stand-in, or (after '@') a character of the DEC
// special graphics set. DEC: ` diamond, a checkerboard, f degree, g plus-minus, j k l m
// corners, n cross, q horizontal line, t u v w tees, x vertical line, y z less/greater or
// equal, { pi, } pound, ~ centred dot.
constexpr std::string_view kLow = " oo*`**~#oo**dd*><|!PS-|^v><L-^v";  // 00-1F
constexpr std::string_view kHigh =
    "^"                                 // 7F
    "CueaaaaceeeiiiAAEaAooouuyOUc}YPf"  // 80-9F
    "aiounNao?--?"
    "?!<>"                                     // A0-AF
    "@a@a@a@x@u@u@u@k@k@u@x@k@j@j@j@k"         // B0-BF
    "@m@v@w@t@q@n@t@t@m@l@v@w@t@q@n@v"         // C0-CF
    "@v@w@w@m@m@l@l@n@n@j@l#####"              // D0-DF
    "aBGpSsutFOOd8fen=@g@z@y||/~@f@~@~vn2# ";  // E0-FF

constexpr std::array<AsciiGlyph, 256> BuildAsciiGlyphs() {
  std::array<AsciiGlyph, 256> table{};
  for (int byte = 0x20; byte < 0x7F; ++byte) table[byte] = {static_cast<char>(byte), false};
  for (int byte = 0; byte < 0x20; ++byte) table[byte] = {kLow[byte], false};
  table[0x04] = {'`', true};  // diamond
  table[0x07] = {'~', true};  // bullet: the centred dot
  int byte = 0x7F;
  for (std::size_t i = 0; i < kHigh.size(); ++i, ++byte) {
    const bool graphics = kHigh[i] == '@';
    if (graphics) ++i;
    table[byte] = {kHigh[i], graphics};
  }
  table[0xE3] = {'{', true};  // pi
  table[0x9C] = {'}', true};  // pound sign
  return table;
}

constexpr std::array<AsciiGlyph, 256> kAsciiGlyphs = BuildAsciiGlyphs();

// Decodes the single UTF-8 character of a table entry.
constexpr char32_t CodePointOf(std::string_view utf8) {
  const auto b = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(utf8[i]));
  };
  switch (utf8.size()) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

}  // namespace

std::string_view Cp437Glyph(std::uint8_t byte) { return kGlyphs[byte]; }

AsciiGlyph Cp437AsciiGlyph(std::uint8_t byte) { return kAsciiGlyphs[byte]; }

std::optional<std::uint8_t> Cp437FromCodePoint(char32_t code_point) {
  // From 1: 0x00 also shows as a space, but a space is 0x20.
  for (int byte = 1; byte < 256; ++byte) {
    if (CodePointOf(kGlyphs[byte]) == code_point) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

}  // namespace termcodec
