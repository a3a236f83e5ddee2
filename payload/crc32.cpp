// The CRC-32 through libdeflate, which uses the processor's carry-less multiplication
// where it has it.
#include "payload/crc32.h"

#include <libdeflate.h>

namespace payload {

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(libdeflate_crc32(crc, bytes.data(), bytes.size()));
}

}  // namespace payload
