// UTF-8 <-> UTF-16 by hand: the conversion must not depend on the process's code page.
#include "platform/windows/utf16.h"

#include <cstdint>

namespace platform::windows {
namespace {

// Converts text between UTF-8 and UTF-16 one code point at a time. Wide and IsValidUtf8 both step
// through their input by the length DecodeUtf8 reports, so they agree on what is invalid. Narrow
// joins surrogate pairs itself and leaves the encoding to AppendUtf8. Bad input never stops a
// conversion: it becomes U+FFFD.
constexpr char32_t kReplacement = 0xFFFD;

// The code point at `at` and the bytes it takes; U+FFFD over one byte when the sequence
// is invalid (overlong, a surrogate, beyond U+10FFFF, cut short).
char32_t DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t need;
  char32_t code;
  // C0 and C1 could only begin overlong two-byte forms, so they are refused here and the overlong
  // test below needs no case for two bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4, code = lead & 0x07;
  } else {
    return kReplacement;
  }
  if (at + need > text.size()) return kReplacement;
  for (std::size_t i = 1; i < need; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if ((b & 0xC0) != 0x80) return kReplacement;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code = (code << 6) | (b & 0x3F);
  }
  const bool overlong = (need == 3 && code < 0x800) || (need == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kReplacement;
  // Set only after every check; the failures above leave 1, so the caller decodes again from the
  // very next byte.
  length = need;
  return code;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  std::wstring out;
  // Enough for any input: no sequence yields more units than it has bytes.
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t length = 0;
    const char32_t code = DecodeUtf8(utf8, at, length);
    at += length;
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200: the pair D83D DE00.
      out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
  }
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t at = 0; at < utf16.size(); ++at) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(utf16[at]));
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < utf16.size()) {
      const auto next = static_cast<char32_t>(static_cast<std::uint16_t>(utf16[at + 1]));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        // Skips the low half; the loop's own step passes the high one.
        ++at;
        continue;
      }
    }
    // A high surrogate without its low half also lands here; the unit after it is then examined on
    // its own.
    AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    const char32_t code = DecodeUtf8(text, at, length);
    // A real U+FFFD takes three bytes; the replacement of an invalid byte takes one.
    if (code == kReplacement && length == 1) return false;
    at += length;
  }
  return true;
}

}  // namespace platform::windows
