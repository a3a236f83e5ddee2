// Key events of the Windows console (ReadConsoleInputW) as the key codes the PC keyboard
// service delivered, the same codes the terminal's key decoder gives on POSIX: the
// program sees the same keys on both systems. Pure (no system header, the few constants
// of the console API repeated here), so that it is tested on every system.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::windows {

// One key-down event as the console gives it (KEY_EVENT_RECORD).
struct ConsoleKeyEvent {
  std::uint16_t virtual_key = 0;    // wVirtualKeyCode
  std::uint16_t scan_code = 0;      // wVirtualScanCode: the PC's set-1 code
  char16_t character = 0;           // uChar.UnicodeChar, 0 for keys that type nothing
  std::uint32_t control_state = 0;  // dwControlKeyState
};

// dwControlKeyState bits.
namespace control {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
}  // namespace control

// The key code (scan code << 8 | character), termcodec::kKeyFailed for Ctrl+C and
// Ctrl+Break (the read that yields nothing), or nothing for an event that is no key of
// the PC's (a modifier alone, the Windows key, the low half of a surrogate pair).
std::optional<int> KeyOfConsoleEvent(const ConsoleKeyEvent& event);

}  // namespace platform::windows
