// US-layout set-1 scan codes for the characters a keyboard types.
#include <array>

#include "termcodec/keys.h"

namespace termcodec {
namespace {

// Scan code by ASCII character; 0 where no key of the main block types it.
constexpr std::array<std::uint8_t, 128> BuildScanTable() {
  std::array<std::uint8_t, 128> table{};
  auto set_row = [&table](const char* plain, const char* shifted, std::uint8_t first) {
    for (int i = 0; plain[i] != '\0'; ++i) {
      table[static_cast<unsigned char>(plain[i])] = static_cast<std::uint8_t>(first + i);
      table[static_cast<unsigned char>(shifted[i])] = static_cast<std::uint8_t>(first + i);
    }
  };
  set_row("1234567890-=", "!@#$%^&*()_+", 0x02);
  set_row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  set_row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  set_row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  table[' '] = scan::kSpace;
  table['\x1B'] = scan::kEsc;
  table['\b'] = scan::kBackspace;
  table['\t'] = scan::kTab;
  table['\r'] = scan::kEnter;
  return table;
}

constexpr std::array<std::uint8_t, 128> kScanTable = BuildScanTable();

}  // namespace

int KeyForCharacter(char c) {
  const auto ch = static_cast<unsigned char>(c);
  const std::uint8_t scan_code = ch < kScanTable.size() ? kScanTable[ch] : 0;
  return MakeKey(scan_code, ch);
}

}  // namespace termcodec
