// The CRC-32 a payload's trailer holds for its archive.
#pragma once

#include <cstdint>
#include <span>

namespace payload {

// CRC-32 (the zlib polynomial) continued from `crc` over `bytes`.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace payload
