// A stand-in for a Windows x86-64 program: the DOS header, e_lfanew, "PE\0\0", the COFF
// header of an executable image for x86-64 and a PE32+ optional header's magic, then a
// tag. Enough for the program format checks; nothing runs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string FakeWindowsProgram(std::string_view tag = "fake Windows program") {
  std::string bytes(0x200, '\0');
  auto put = [&bytes](std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  bytes[0] = 'M';
  bytes[1] = 'Z';
  constexpr std::size_t kPe = 0x80;
  put(0x3c, kPe, 4);
  bytes.replace(kPe, 2, "PE");
  put(kPe + 4, 0x8664, 2);   // Machine: x86-64
  put(kPe + 22, 0x0022, 2);  // Characteristics: executable image, large address aware
  put(kPe + 24, 0x20b, 2);   // optional header magic: PE32+
  bytes += tag;
  return bytes;
}

}  // namespace testsupport
