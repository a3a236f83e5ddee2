// A payload made by hand for tests and benchmarks: the stub's bytes, then the archive's,
// then a trailer that names the archive (its length and CRC-32 the truth unless given).
// Uses no test framework, so that benchmarks can include it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "payload/crc32.h"
#include "payload/payload_format.h"
#include "payload/payload_trailer.h"

namespace testsupport {

inline std::string PayloadBytes(const std::string& stub, const std::string& archive,
                                std::optional<std::uint32_t> trailer_length = {},
                                std::optional<std::uint32_t> trailer_crc = {}) {
  const std::span<const std::uint8_t> archive_bytes(
      reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
  payload::Trailer trailer;
  trailer.archive_offset = stub.size();
  trailer.archive_length = trailer_length.value_or(static_cast<std::uint32_t>(archive.size()));
  trailer.archive_crc32 = trailer_crc.value_or(payload::Crc32(0, archive_bytes));
  const auto encoded = payload::EncodeTrailer(trailer);
  return stub + archive +
         std::string(reinterpret_cast<const char*>(encoded.data()), encoded.size());
}

}  // namespace testsupport
