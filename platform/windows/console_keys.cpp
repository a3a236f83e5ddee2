// The keys without a character are told by their virtual key, which no keyboard layout
// moves, and get the PC's enhanced-keyboard codes with Shift, Ctrl or Alt held; the keys
// that type are told by their character, as the terminal's decoder tells them, so that a
// layout other than the US one gives the same keys as on POSIX.
#include "platform/windows/console_keys.h"

#include <array>

#include "termcodec/cp437.h"
#include "termcodec/keys.h"

namespace platform::windows {
namespace {

using termcodec::MakeKey;

// The key's scan code alone and with Shift, Ctrl and Alt, as the PC's BIOS gives them.
struct PcKey {
  std::uint16_t virtual_key;
  std::uint8_t plain, shift, ctrl, alt;
};

// VK_F1..VK_F12, then the editing and cursor keys (both blocks: the keypad's without
// Num Lock gives the same virtual keys).
constexpr std::array<PcKey, 22> kKeys = {{
    {0x70, 0x3B, 0x54, 0x5E, 0x68}, {0x71, 0x3C, 0x55, 0x5F, 0x69}, {0x72, 0x3D, 0x56, 0x60, 0x6A},
    {0x73, 0x3E, 0x57, 0x61, 0x6B}, {0x74, 0x3F, 0x58, 0x62, 0x6C}, {0x75, 0x40, 0x59, 0x63, 0x6D},
    {0x76, 0x41, 0x5A, 0x64, 0x6E}, {0x77, 0x42, 0x5B, 0x65, 0x6F}, {0x78, 0x43, 0x5C, 0x66, 0x70},
    {0x79, 0x44, 0x5D, 0x67, 0x71}, {0x7A, 0x85, 0x87, 0x89, 0x8B}, {0x7B, 0x86, 0x88, 0x8A, 0x8C},
    {0x26, 0x48, 0x48, 0x8D, 0x98},  // VK_UP
    {0x28, 0x50, 0x50, 0x91, 0xA0},  // VK_DOWN
    {0x25, 0x4B, 0x4B, 0x73, 0x9B},  // VK_LEFT
    {0x27, 0x4D, 0x4D, 0x74, 0x9D},  // VK_RIGHT
    {0x24, 0x47, 0x47, 0x77, 0x97},  // VK_HOME
    {0x23, 0x4F, 0x4F, 0x75, 0x9F},  // VK_END
    {0x21, 0x49, 0x49, 0x84, 0x99},  // VK_PRIOR (PgUp)
    {0x22, 0x51, 0x51, 0x76, 0xA1},  // VK_NEXT (PgDn)
    {0x2D, 0x52, 0x52, 0x92, 0xA2},  // VK_INSERT
    {0x2E, 0x53, 0x53, 0x93, 0xA3},  // VK_DELETE
}};

constexpr std::uint16_t kVkCancel = 0x03;  // Ctrl+Break
constexpr std::uint16_t kVkTab = 0x09;

bool Held(const ConsoleKeyEvent& event, std::uint32_t bits) {
  return (event.control_state & bits) != 0;
}

constexpr std::uint32_t kAlt = control::kLeftAlt | control::kRightAlt;
constexpr std::uint32_t kCtrl = control::kLeftCtrl | control::kRightCtrl;

int WithModifiers(const PcKey& key, const ConsoleKeyEvent& event) {
  const std::uint8_t code = Held(event, kAlt)              ? key.alt
                            : Held(event, kCtrl)           ? key.ctrl
                            : Held(event, control::kShift) ? key.shift
                                                           : key.plain;
  return MakeKey(code, 0);
}

// A typed character, as the decoder gives the byte or UTF-8 sequence a terminal sends.
std::optional<int> KeyOfCharacter(char16_t c, const ConsoleKeyEvent& event) {
  switch (c) {
    case 0x0D:
    case 0x0A:  // Ctrl+Enter, and the Enter of a console whose input maps CR to LF
      return termcodec::kKeyEnter;
    case 0x08:
    case 0x7F:  // Ctrl+Backspace
      return termcodec::kKeyBackspace;
    case 0x09:
      return termcodec::kKeyTab;
    case 0x1B:
      return termcodec::kKeyEsc;
    case 0x03:
      return termcodec::kKeyFailed;
    case 0x1C:
      return MakeKey(0x2B, 0x1C);
    case 0x1D:
      return MakeKey(0x1B, 0x1D);
    case 0x1E:
      return MakeKey(0x07, 0x1E);
    case 0x1F:
      return MakeKey(0x0C, 0x1F);
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) {
    const int letter = termcodec::KeyForCharacter(static_cast<char>('a' + c - 1));
    return MakeKey(termcodec::ScanOf(letter), static_cast<std::uint8_t>(c));
  }
  if (c >= 0x20 && c < 0x7F) {
    const int key = termcodec::KeyForCharacter(static_cast<char>(c));
    // Alt with a letter types nothing on the PC: its scan code alone. Ctrl and Alt
    // together are AltGr on many layouts, which types the character.
    if (Held(event, kAlt) && !Held(event, kCtrl)) return MakeKey(termcodec::ScanOf(key), 0);
    return key;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;   // the second half of a pair
  if (c >= 0xD800 && c <= 0xDBFF) return MakeKey(0, 0);  // beyond code page 437
  if (c < 0x80) return std::nullopt;
  const auto cp437 = termcodec::Cp437FromCodePoint(c);
  return MakeKey(0, cp437 && *cp437 >= 0x80 ? *cp437 : 0);
}

}  // namespace

std::optional<int> KeyOfConsoleEvent(const ConsoleKeyEvent& event) {
  if (event.virtual_key == kVkCancel) return termcodec::kKeyFailed;
  for (const PcKey& key : kKeys) {
    if (key.virtual_key == event.virtual_key) return WithModifiers(key, event);
  }
  // Shift+Tab is the back-tab, Ctrl+Tab its own code; neither types a character.
  if (event.virtual_key == kVkTab && Held(event, control::kShift | kCtrl)) {
    return MakeKey(Held(event, kCtrl) ? 0x94 : 0x0F, 0);
  }
  if (event.character == 0) return std::nullopt;
  return KeyOfCharacter(event.character, event);
}

}  // namespace platform::windows
