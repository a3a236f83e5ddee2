// The one escape of controls for every name and text the tools print.
#include "termcodec/shown_text.h"

#include <cstdint>
#include <cstdlib>

#include "termcodec/terminal_mode.h"

namespace termcodec {
namespace {

bool IsC0OrDel(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }
bool IsC1Byte(std::uint8_t byte) { return byte >= 0x80 && byte <= 0x9F; }
bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at the start of `text`, 0 when there is
// none there (a stray continuation byte, a cut or overlong sequence, a surrogate).
std::size_t CharacterLength(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(at(i))) return 0;
  }
  return length;
}

void AppendEscape(std::string& out, std::uint8_t byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

bool OutputIsUtf8() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return CharsetForLocale(false, "", value) == TerminalCharset::kUtf8;
    }
  }
  return false;
}

std::string ShownText(std::string_view text, bool utf8_output) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (IsC0OrDel(byte) || (!utf8_output && IsC1Byte(byte))) {
      AppendEscape(out, byte);
      ++i;
      continue;
    }
    if (!utf8_output || byte < 0x80) {
      out += text[i++];
      continue;
    }
    const std::size_t length = CharacterLength(text.substr(i));
    if (length == 0) {
      // Not part of a character: kept, unless a terminal could read it as C1 alone.
      if (IsC1Byte(byte)) {
        AppendEscape(out, byte);
      } else {
        out += text[i];
      }
      ++i;
    } else if (length == 2 && byte == 0xC2 && IsC1Byte(static_cast<std::uint8_t>(text[i + 1]))) {
      AppendEscape(out, byte);
      AppendEscape(out, static_cast<std::uint8_t>(text[i + 1]));
      i += 2;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string ShownText(std::string_view text) {
  static const bool utf8_output = OutputIsUtf8();
  return ShownText(text, utf8_output);
}

std::size_t Utf8ControlLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = static_cast<std::uint8_t>(text[0]);
  if (IsC0OrDel(byte)) return 1;
  if (byte == 0xC2 && text.size() >= 2 && IsC1Byte(static_cast<std::uint8_t>(text[1]))) return 2;
  return 0;
}

}  // namespace termcodec
