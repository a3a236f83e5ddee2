/*
 * Checks text for well-formed UTF-8 in one pass, decoding each multi-byte sequence to test its
 * value, and strips a leading byte-order mark.
 */
#include "tools/pack/utf8_check.h"

namespace pack {

bool IsUtf8(std::string_view text, int& line, std::size_t& offset) {
  line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t cp = 0, minimum = 0;
    if (lead < 0x80) {
      if (lead == '\n') ++line;
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      cp = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      cp = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      cp = lead & 0x07;
      minimum = 0x10000;
    }
    // A length of 0 means the byte cannot start a sequence; the size test keeps the loop inside
    // the text.
    bool good = length != 0 && i + length <= text.size();
    for (std::size_t j = 1; good && j < length; ++j) {
      const auto c = static_cast<unsigned char>(text[i + j]);
      good = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The bytes C0 AF decode to 2F, below the two-byte minimum of 80, so they are refused as
    // overlong.
    if (!good || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      offset = i;
      return false;
    }
    i += length;
  }
  return true;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace pack
