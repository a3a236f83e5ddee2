// Little-endian integers in byte buffers, the order of every on-disk format the programs
// read and write (FAT12, the data file, the payload trailer), whatever the host's order.
#pragma once

#include <cstdint>

namespace bytes {

// The `bytes` bytes (1 to 8) at `in`, least significant first.
constexpr std::uint64_t ReadLittleEndian(const std::uint8_t* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

constexpr void WriteLittleEndian(std::uint8_t* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::uint16_t ReadLE16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(ReadLittleEndian(in, 2));
}
constexpr std::uint32_t ReadLE32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(ReadLittleEndian(in, 4));
}

}  // namespace bytes
