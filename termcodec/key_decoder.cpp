// The key decoder: single bytes, escape sequences looked up in tables, UTF-8.
#include "termcodec/key_decoder.h"

#include <array>
#include <cstdint>

#include "termcodec/cp437.h"
#include "termcodec/keys.h"

namespace termcodec {
namespace {

constexpr char kEscByte = 0x1B;
constexpr std::size_t kLongestSequence = 32;  // longer "sequences" are garbage

// A key of the PC's enhanced keyboard that produces no character: the scan code it gives
// alone and with each modifier. With several modifiers held the BIOS gives Alt's code
// before Ctrl's before Shift's. Shift on the editing and cursor keys gives their own code.
struct PcKey {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr PcKey kF1Key{0x3B, 0x54, 0x5E, 0x68}, kF2Key{0x3C, 0x55, 0x5F, 0x69},
    kF3Key{0x3D, 0x56, 0x60, 0x6A}, kF4Key{0x3E, 0x57, 0x61, 0x6B}, kF5Key{0x3F, 0x58, 0x62, 0x6C},
    kF6Key{0x40, 0x59, 0x63, 0x6D}, kF7Key{0x41, 0x5A, 0x64, 0x6E}, kF8Key{0x42, 0x5B, 0x65, 0x6F},
    kF9Key{0x43, 0x5C, 0x66, 0x70}, kF10Key{0x44, 0x5D, 0x67, 0x71},
    kF11Key{0x85, 0x87, 0x89, 0x8B}, kF12Key{0x86, 0x88, 0x8A, 0x8C};
constexpr PcKey kUpKey{0x48, 0x48, 0x8D, 0x98}, kDownKey{0x50, 0x50, 0x91, 0xA0},
    kLeftKey{0x4B, 0x4B, 0x73, 0x9B}, kRightKey{0x4D, 0x4D, 0x74, 0x9D},
    kHomeKey{0x47, 0x47, 0x77, 0x97}, kEndKey{0x4F, 0x4F, 0x75, 0x9F},
    kPgUpKey{0x49, 0x49, 0x84, 0x99}, kPgDnKey{0x51, 0x51, 0x76, 0xA1},
    kInsertKey{0x52, 0x52, 0x92, 0xA2}, kDeleteKey{0x53, 0x53, 0x93, 0xA3},
    kBackTabKey{0x0F, 0x0F, 0x94, 0xA5};  // Shift+Tab on the PC

// Modifier bits as xterm counts them in its parameter (parameter - 1); Meta counts as Alt.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

// The key code with the modifiers held; the character is 0, as the keypad keys give it.
constexpr int WithModifiers(const PcKey& key, int modifiers) {
  const std::uint8_t scan_code = (modifiers & (kAlt | kMeta)) != 0 ? key.alt
                                 : (modifiers & kCtrl) != 0        ? key.ctrl
                                 : (modifiers & kShift) != 0       ? key.shift
                                                                   : key.plain;
  return MakeKey(scan_code, 0);
}

struct FinalKey {
  char final;
  PcKey key;
  int modifiers;  // held whenever the terminal sends this final
};

// CSI [1;m] final: xterm's normal cursor keys, its F1-F4 with modifiers (CSI 1;2R),
// back-tab; rxvt's Shift+arrows (lower-case finals).
constexpr std::array<FinalKey, 15> kCsiFinals = {{
    {'A', kUpKey, 0},
    {'B', kDownKey, 0},
    {'C', kRightKey, 0},
    {'D', kLeftKey, 0},
    {'H', kHomeKey, 0},
    {'F', kEndKey, 0},
    {'P', kF1Key, 0},
    {'Q', kF2Key, 0},
    {'R', kF3Key, 0},
    {'S', kF4Key, 0},
    {'Z', kBackTabKey, 0},
    {'a', kUpKey, kShift},
    {'b', kDownKey, kShift},
    {'c', kRightKey, kShift},
    {'d', kLeftKey, kShift},
}};

// SS3 [m] final: vt100 application mode (cursor keys, PF1-PF4), xterm's F1-F4, older
// terminals' modified forms (SS3 5A); rxvt's Ctrl+arrows (lower-case finals).
constexpr std::array<FinalKey, 14> kSs3Finals = {{
    {'A', kUpKey, 0},
    {'B', kDownKey, 0},
    {'C', kRightKey, 0},
    {'D', kLeftKey, 0},
    {'H', kHomeKey, 0},
    {'F', kEndKey, 0},
    {'P', kF1Key, 0},
    {'Q', kF2Key, 0},
    {'R', kF3Key, 0},
    {'S', kF4Key, 0},
    {'a', kUpKey, kCtrl},
    {'b', kDownKey, kCtrl},
    {'c', kRightKey, kCtrl},
    {'d', kLeftKey, kCtrl},
}};

struct KeypadKey {
  char final;
  char character;  // '\r' for the keypad's Enter
};

// SS3 final: the keypad in application mode.
constexpr std::array<KeypadKey, 16> kKeypadFinals = {{
    {'M', '\r'},
    {'p', '0'},
    {'q', '1'},
    {'r', '2'},
    {'s', '3'},
    {'t', '4'},
    {'u', '5'},
    {'v', '6'},
    {'w', '7'},
    {'x', '8'},
    {'y', '9'},
    {'n', '.'},
    {'k', '+'},
    {'m', '-'},
    {'j', '*'},
    {'o', '/'},
}};

struct NumberKey {
  int number;
  PcKey key;
  int modifiers;
};

// CSI <number> [;m] ~ (and rxvt's $, ^, @ for Shift, Ctrl, Ctrl+Shift): the VT220 editing
// and function keys as xterm, rxvt, PuTTY, tmux and the Linux console send them. 25 to
// 34 are Shift+F3 to Shift+F10 as rxvt and PuTTY number them (their Shift+F1 and F2 are
// 23 and 24, the same as F11 and F12); the Linux console's Shift+F1 to F8 use the same
// numbers, so they too arrive as shifted function keys, never as plain ones.
constexpr std::array<NumberKey, 28> kCsiNumbers = {{
    {1, kHomeKey, 0},     {2, kInsertKey, 0},   {3, kDeleteKey, 0},   {4, kEndKey, 0},
    {5, kPgUpKey, 0},     {6, kPgDnKey, 0},     {7, kHomeKey, 0},     {8, kEndKey, 0},
    {11, kF1Key, 0},      {12, kF2Key, 0},      {13, kF3Key, 0},      {14, kF4Key, 0},
    {15, kF5Key, 0},      {17, kF6Key, 0},      {18, kF7Key, 0},      {19, kF8Key, 0},
    {20, kF9Key, 0},      {21, kF10Key, 0},     {23, kF11Key, 0},     {24, kF12Key, 0},
    {25, kF3Key, kShift}, {26, kF4Key, kShift}, {28, kF5Key, kShift}, {29, kF6Key, kShift},
    {31, kF7Key, kShift}, {32, kF8Key, kShift}, {33, kF9Key, kShift}, {34, kF10Key, kShift},
}};

// The Linux console's F1-F5: CSI [ A .. CSI [ E.
constexpr std::array<FinalKey, 5> kLinuxFunctionKeys = {{
    {'A', kF1Key, 0},
    {'B', kF2Key, 0},
    {'C', kF3Key, 0},
    {'D', kF4Key, 0},
    {'E', kF5Key, 0},
}};

template <typename Entry, std::size_t N>
const Entry* FindFinal(const std::array<Entry, N>& table, char final) {
  for (const Entry& entry : table) {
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

// The numbers of a parameter string such as "1;5": the first two, -1 where absent; false
// when it holds anything but digits and semicolons (private forms such as "?1;2").
struct Parameters {
  int first = -1;
  int second = -1;
  int count = 0;
};

bool ParseParameters(std::string_view text, Parameters& parameters) {
  int* slots[] = {&parameters.first, &parameters.second};
  int value = -1;
  const auto finish = [&] {
    if (parameters.count < 2) *slots[parameters.count] = value;
    ++parameters.count;
    value = -1;
  };
  for (char c : text) {
    if (c == ';') {
      finish();
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 9999) return false;
    } else {
      return false;
    }
  }
  if (!text.empty()) finish();
  return true;
}

// An xterm modifier parameter (2 Shift, 3 Alt, 5 Ctrl, ... 1 + the bits) as bits.
int ModifierBits(int parameter) { return parameter >= 2 && parameter <= 16 ? parameter - 1 : 0; }

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

// CSI <number> [;m] ended by ~ or one of rxvt's modifier finals.
DecodedKey NumberedKey(std::string_view text, int modifiers, std::size_t length) {
  Parameters parameters;
  if (!ParseParameters(text, parameters) || parameters.count > 2) return Dropped(length);
  for (const NumberKey& entry : kCsiNumbers) {
    if (entry.number == parameters.first) {
      return Key(
          WithModifiers(entry.key, entry.modifiers | modifiers | ModifierBits(parameters.second)),
          length);
    }
  }
  return Dropped(length);
}

// A final with an optional "1;m" or "m" modifier parameter before it.
DecodedKey FinalWithModifiers(const FinalKey& entry, std::string_view text, int modifiers,
                              std::size_t length) {
  Parameters parameters;
  if (!ParseParameters(text, parameters) || parameters.count > 2) return Dropped(length);
  const int parameter = parameters.count == 2 ? parameters.second : parameters.first;
  return Key(WithModifiers(entry.key, entry.modifiers | modifiers | ModifierBits(parameter)),
             length);
}

// bytes starts with ESC [; `modifiers` are held already (Alt, from an ESC before it).
DecodedKey DecodeCsi(std::string_view bytes, bool complete, int modifiers) {
  if (bytes.size() < 3) return Unfinished(bytes.size(), complete);
  if (bytes[2] == '[') {
    if (bytes.size() < 4) return Unfinished(bytes.size(), complete);
    if (const FinalKey* entry = FindFinal(kLinuxFunctionKeys, bytes[3])) {
      return Key(WithModifiers(entry->key, modifiers), 4);
    }
    return Dropped(4);
  }
  // Only the first bytes of a sequence count, so that it decodes the same whether its
  // bytes come in one read or in several: one that has not ended by then is dropped.
  const std::string_view head = bytes.substr(0, kLongestSequence);
  std::size_t i = 2;
  while (i < head.size() && IsParameter(static_cast<unsigned char>(head[i]))) ++i;
  const std::string_view parameters = head.substr(2, i - 2);
  // rxvt ends Shift+key with '$', which is otherwise an intermediate byte.
  if (i < head.size() && head[i] == '$' && AllDigits(parameters)) {
    return NumberedKey(parameters, modifiers | kShift, i + 1);
  }
  while (i < head.size() && IsIntermediate(static_cast<unsigned char>(head[i]))) ++i;
  if (i == head.size()) return Unfinished(i, complete);
  const auto final = static_cast<unsigned char>(head[i]);
  if (!IsFinal(final)) return Dropped(i);  // broken off: a control byte or a new ESC
  const std::size_t length = i + 1;
  if (i != 2 + parameters.size()) return Dropped(length);  // intermediates: no key
  switch (final) {
    case '~':
      return NumberedKey(parameters, modifiers, length);
    case '^':
      return NumberedKey(parameters, modifiers | kCtrl, length);  // rxvt
    case '@':
      return NumberedKey(parameters, modifiers | kCtrl | kShift, length);  // rxvt
    default:
      break;
  }
  if (const FinalKey* entry = FindFinal(kCsiFinals, static_cast<char>(final))) {
    return FinalWithModifiers(*entry, parameters, modifiers, length);
  }
  return Dropped(length);
}

// bytes starts with ESC O.
DecodedKey DecodeSs3(std::string_view bytes, bool complete, int modifiers) {
  const std::string_view head = bytes.substr(0, kLongestSequence);  // as for CSI
  std::size_t i = 2;
  // Some terminals put a modifier number between O and the final.
  while (i < head.size() && (IsParameter(static_cast<unsigned char>(head[i])))) ++i;
  if (i == head.size()) return Unfinished(i, complete);
  const auto final = static_cast<unsigned char>(head[i]);
  if (!IsFinal(final)) return Dropped(i);
  const std::string_view parameters = head.substr(2, i - 2);
  if (const FinalKey* entry = FindFinal(kSs3Finals, static_cast<char>(final))) {
    return FinalWithModifiers(*entry, parameters, modifiers, i + 1);
  }
  if (const KeypadKey* entry = FindFinal(kKeypadFinals, static_cast<char>(final))) {
    // Keypad characters get their scan codes like typed ones.
    return Key(entry->character == '\r' ? kKeyEnter : KeyForCharacter(entry->character), i + 1);
  }
  return Dropped(i + 1);
}

DecodedKey DecodeEscape(std::string_view bytes, bool complete) {
  if (bytes.size() == 1) return complete ? Key(kKeyEsc, 1) : NeedMore();
  if (bytes[1] == '[') return DecodeCsi(bytes, complete, 0);
  if (bytes[1] == 'O') return DecodeSs3(bytes, complete, 0);
  if (bytes[1] == kEscByte) {
    // ESC before a key's sequence: the key held with Alt (rxvt, xterm's metaSendsEscape).
    if (bytes.size() == 2) return complete ? Key(kKeyEsc, 1) : NeedMore();
    if (bytes[2] == '[' || bytes[2] == 'O') {
      const std::string_view rest = bytes.substr(1);
      DecodedKey decoded =
          bytes[2] == '[' ? DecodeCsi(rest, complete, kAlt) : DecodeSs3(rest, complete, kAlt);
      if (decoded.status != DecodeStatus::kNeedMore) ++decoded.length;
      return decoded;
    }
  }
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
  const bool overlong =
      (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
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
    case kEscByte:
      return DecodeEscape(bytes, complete);
    case 0x0D:
    case 0x0A:
      return Key(kKeyEnter, 1);
    case 0x7F:
    case 0x08:
      return Key(kKeyBackspace, 1);
    case 0x09:
      return Key(kKeyTab, 1);
    case 0x03:
      return Key(kKeyFailed, 1);  // Ctrl+C: the read that yields nothing
    default:
      break;
  }
  if (first >= 0x20 && first < 0x7F) return Key(KeyForCharacter(static_cast<char>(first)), 1);
  if (first >= 0x01 && first <= 0x1A) {
    // Ctrl+letter: the letter's scan code with the control character, as on the PC.
    const int letter = KeyForCharacter(static_cast<char>('a' + first - 1));
    return Key(MakeKey(ScanOf(letter), first), 1);
  }
  // The other control characters with the scan code of the key the PC's keyboard gives
  // them on: a field refuses them with the bell as it refuses a Ctrl+letter.
  switch (first) {
    case 0x1C:
      return Key(MakeKey(0x2B, first), 1);  // Ctrl+\ on the backslash key
    case 0x1D:
      return Key(MakeKey(0x1B, first), 1);  // Ctrl+]
    case 0x1E:
      return Key(MakeKey(0x07, first), 1);  // Ctrl+^, on the 6 key
    case 0x1F:
      return Key(MakeKey(0x0C, first), 1);  // Ctrl+_, on the minus key
    default:
      break;
  }
  if (first >= 0x80) return DecodeUtf8(bytes, complete);
  return Dropped(1);  // NUL
}

}  // namespace termcodec
