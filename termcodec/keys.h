// Key codes as the PC keyboard service delivers them: scan code in the high byte, the
// character in the low byte. Keys are recognised by their scan code.
#pragma once

#include <cstdint>

namespace termcodec {

inline constexpr int kKeyFailed = -1;  // a read that yields nothing

namespace scan {
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kA = 0x1E;
inline constexpr std::uint8_t kB = 0x30;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF2 = 0x3C;
inline constexpr std::uint8_t kF3 = 0x3D;
inline constexpr std::uint8_t kF4 = 0x3E;
inline constexpr std::uint8_t kF5 = 0x3F;
inline constexpr std::uint8_t kF6 = 0x40;
inline constexpr std::uint8_t kF7 = 0x41;
inline constexpr std::uint8_t kF8 = 0x42;
inline constexpr std::uint8_t kF9 = 0x43;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kInsert = 0x52;
inline constexpr std::uint8_t kDelete = 0x53;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kFailed = 0xFF;  // the scan byte of a failed read
}  // namespace scan

inline constexpr int MakeKey(std::uint8_t scan_code, std::uint8_t character) {
  return (scan_code << 8) | character;
}
inline constexpr std::uint8_t ScanOf(int key) {
  return key == kKeyFailed ? scan::kFailed : static_cast<std::uint8_t>((key >> 8) & 0xFF);
}
inline constexpr std::uint8_t CharOf(int key) { return static_cast<std::uint8_t>(key & 0xFF); }

// The keys the program reacts to, with the characters the PC gives them.
inline constexpr int kKeyEsc = MakeKey(scan::kEsc, 0x1B);
inline constexpr int kKeyBackspace = MakeKey(scan::kBackspace, 0x08);
inline constexpr int kKeyTab = MakeKey(scan::kTab, 0x09);
inline constexpr int kKeyEnter = MakeKey(scan::kEnter, 0x0D);
inline constexpr int kKeySpace = MakeKey(scan::kSpace, 0x20);
inline constexpr int kKeyF3 = MakeKey(scan::kF3, 0);
inline constexpr int kKeyHome = MakeKey(scan::kHome, 0);
inline constexpr int kKeyUp = MakeKey(scan::kUp, 0);
inline constexpr int kKeyPgUp = MakeKey(scan::kPgUp, 0);
inline constexpr int kKeyLeft = MakeKey(scan::kLeft, 0);
inline constexpr int kKeyRight = MakeKey(scan::kRight, 0);
inline constexpr int kKeyEnd = MakeKey(scan::kEnd, 0);
inline constexpr int kKeyDown = MakeKey(scan::kDown, 0);
inline constexpr int kKeyPgDn = MakeKey(scan::kPgDn, 0);

// A printable ASCII character with its US-layout set-1 scan code ('a' and 'A' both 0x1E).
int KeyForCharacter(char c);

}  // namespace termcodec
