// The key decoder: single bytes, escape sequences looked up in tables, UTF-8.
#include "platform/key_decoder.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace platform {
namespace {

constexpr char kEscByte = 0x1B;
constexpr std::size_t kLongestSequence = 32;  // longer "sequences" are garbage

struct FinalKey {
  char final;
  int key;
};

constexpr int kKeyInsert = MakeKey(scan::kInsert, 0);
constexpr int kKeyDelete = MakeKey(scan::kDelete, 0);
constexpr int kKeyBackTab = MakeKey(scan::kTab, 0);  // Shift+Tab on the PC
constexpr int F(std::uint8_t scan_code) { return MakeKey(scan_code, 0); }

// CSI <params> final, and SS3 final: xterm's normal and application cursor keys, xterm's
// modified F1-F4 (CSI 1;2P), back-tab. Modifier parameters are ignored.
constexpr std::array<FinalKey, 11> kCsiFinals = {{
    {'A', kKeyUp}, {'B', kKeyDown}, {'C', kKeyRight}, {'D', kKeyLeft},
    {'H', kKeyHome}, {'F', kKeyEnd},
    {'P', F(scan::kF1)}, {'Q', F(scan::kF2)}, {'R', F(scan::kF3)}, {'S', F(scan::kF4)},
    {'Z', kKeyBackTab},
}};

// SS3 final: vt100 application mode (cursor keys, PF1-PF4, keypad Enter and digits).
constexpr std::array<FinalKey, 26> kSs3Finals = {{
    {'A', kKeyUp}, {'B', kKeyDown}, {'C', kKeyRight}, {'D', kKeyLeft},
    {'H', kKeyHome}, {'F', kKeyEnd},
    {'P', F(scan::kF1)}, {'Q', F(scan::kF2)}, {'R', F(scan::kF3)}, {'S', F(scan::kF4)},
    {'M', kKeyEnter},
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'},
    {'w', '7'}, {'x', '8'}, {'y', '9'}, {'n', '.'}, {'k', '+'}, {'m', '-'}, {'j', '*'},
    {'o', '/'},
}};

struct NumberKey {
  int number;
  int key;
};

// CSI <number> ~ (also rxvt's ^, $ and @ for Ctrl, Shift and both): the VT220 editing
// keys and function keys as xterm, rxvt, PuTTY, tmux and the Linux console send them.
constexpr std::array<NumberKey, 20> kCsiNumbers = {{
    {1, kKeyHome}, {2, kKeyInsert}, {3, kKeyDelete}, {4, kKeyEnd},
    {5, kKeyPgUp}, {6, kKeyPgDn}, {7, kKeyHome}, {8, kKeyEnd},
    {11, F(scan::kF1)}, {12, F(scan::kF2)}, {13, F(scan::kF3)}, {14, F(scan::kF4)},
    {15, F(scan::kF5)}, {17, F(scan::kF6)}, {18, F(scan::kF7)}, {19, F(scan::kF8)},
    {20, F(scan::kF9)}, {21, F(scan::kF10)}, {23, F(scan::kF11)}, {24, F(scan::kF12)},
}};

// The Linux console's F1-F5: CSI [ A .. CSI [ E.
constexpr std::array<FinalKey, 5> kLinuxFunctionKeys = {{
    {'A', F(scan::kF1)}, {'B', F(scan::kF2)}, {'C', F(scan::kF3)}, {'D', F(scan::kF4)},
    {'E', F(scan::kF5)},
}};

template <std::size_t N>
const FinalKey* FindFinal(const std::array<FinalKey, N>& table, char final) {
  for (const FinalKey& entry : table) {
    if (entry.final == final) return &entry;
  }
  return nullptr;
}

DecodedKey Key(int key, std::size_t length) { return {DecodeStatus::kKey, key, length}; }
DecodedKey Dropped(std::size_t length) { return {DecodeStatus::kDropped, 0, length}; }
DecodedKey NeedMore() { return {DecodeStatus::kNeedMore, 0, 0}; }

// An unfinished sequence: wait for more, or drop it when nothing more is coming.
DecodedKey Unfinished(std::size_t length, bool complete) {
  if (length >= kLongestSequence) return Dropped(length);
  return complete ? Dropped(length) : NeedMore();
}

bool IsParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// The first number of a parameter string such as "1;5", or -1 when there is none.
int FirstNumber(std::string_view parameters) {
  int value = -1;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    value = (value < 0 ? 0 : value * 10) + (c - '0');
    if (value > 9999) return -1;
  }
  return value;
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

DecodedKey NumberedKey(std::string_view parameters, std::size_t length) {
  const int number = FirstNumber(parameters);
  for (const NumberKey& entry : kCsiNumbers) {
    if (entry.number == number) return Key(entry.key, length);
  }
  return Dropped(length);
}

// bytes starts with ESC [.
DecodedKey DecodeCsi(std::string_view bytes, bool complete) {
  if (bytes.size() < 3) return Unfinished(bytes.size(), complete);
  if (bytes[2] == '[') {
    if (bytes.size() < 4) return Unfinished(bytes.size(), complete);
    if (const FinalKey* entry = FindFinal(kLinuxFunctionKeys, bytes[3])) {
      return Key(entry->key, 4);
    }
    return Dropped(4);
  }
  std::size_t i = 2;
  while (i < bytes.size() && IsParameter(static_cast<unsigned char>(bytes[i]))) ++i;
  const std::string_view parameters = bytes.substr(2, i - 2);
  // rxvt ends Shift+key with '$', which is otherwise an intermediate byte.
  if (i < bytes.size() && bytes[i] == '$' && AllDigits(parameters)) {
    return NumberedKey(parameters, i + 1);
  }
  while (i < bytes.size() && IsIntermediate(static_cast<unsigned char>(bytes[i]))) ++i;
  if (i == bytes.size()) return Unfinished(i, complete);
  const auto final = static_cast<unsigned char>(bytes[i]);
  if (!IsFinal(final)) return Dropped(i);  // broken off: a control byte or a new ESC
  const std::size_t length = i + 1;
  if (final == '~' || final == '^' || final == '@') return NumberedKey(parameters, length);
  if (const FinalKey* entry = FindFinal(kCsiFinals, static_cast<char>(final))) {
    return Key(entry->key, length);
  }
  return Dropped(length);
}

// bytes starts with ESC O.
DecodedKey DecodeSs3(std::string_view bytes, bool complete) {
  std::size_t i = 2;
  // Some terminals put a modifier number between O and the final.
  while (i < bytes.size() && (IsParameter(static_cast<unsigned char>(bytes[i])))) ++i;
  if (i == bytes.size()) return Unfinished(i, complete);
  const auto final = static_cast<unsigned char>(bytes[i]);
  if (!IsFinal(final)) return Dropped(i);
  if (const FinalKey* entry = FindFinal(kSs3Finals, static_cast<char>(final))) {
    const int key = entry->key;
    // Keypad characters get their scan codes like typed ones.
    return Key(key < 0x100 ? KeyForCharacter(static_cast<char>(key)) : key, i + 1);
  }
  return Dropped(i + 1);
}

DecodedKey DecodeEscape(std::string_view bytes, bool complete) {
  if (bytes.size() == 1) return complete ? Key(kKeyEsc, 1) : NeedMore();
  if (bytes[1] == '[') return DecodeCsi(bytes, complete);
  if (bytes[1] == 'O') return DecodeSs3(bytes, complete);
  // Anything else after ESC (another ESC, or a key held with Alt): the Esc key, and the
  // next byte is a key of its own.
  return Key(kKeyEsc, 1);
}

// A character beyond ASCII: scan code 0 and its code page 437 byte (0 when there is none).
DecodedKey DecodeUtf8(std::string_view bytes, bool complete) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length;
  char32_t code_point;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07;
  } else {
    return Dropped(1);  // a stray continuation byte or an invalid lead
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return complete ? Dropped(i) : NeedMore();
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80) return Dropped(i);
    code_point = (code_point << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  if (overlong || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return Dropped(length);
  }
  const auto cp437 = Cp437FromCodePoint(code_point);
  return Key(MakeKey(0, cp437 && *cp437 >= 0x80 ? *cp437 : 0), length);
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes, bool complete) {
  if (bytes.empty()) return NeedMore();
  const auto first = static_cast<unsigned char>(bytes[0]);
  switch (first) {
    case kEscByte: return DecodeEscape(bytes, complete);
    case 0x0D:
    case 0x0A: return Key(kKeyEnter, 1);
    case 0x7F:
    case 0x08: return Key(kKeyBackspace, 1);
    case 0x09: return Key(kKeyTab, 1);
    case 0x03: return Key(kKeyFailed, 1);  // Ctrl+C: the read that yields nothing
    default: break;
  }
  if (first >= 0x20 && first < 0x7F) return Key(KeyForCharacter(static_cast<char>(first)), 1);
  if (first >= 0x01 && first <= 0x1A) {
    // Ctrl+letter: the letter's scan code with the control character, as on the PC.
    const int letter = KeyForCharacter(static_cast<char>('a' + first - 1));
    return Key(MakeKey(ScanOf(letter), first), 1);
  }
  if (first >= 0x80) return DecodeUtf8(bytes, complete);
  return Dropped(1);  // NUL, Ctrl+\ ] ^ _
}

}  // namespace platform
