// Payloads laid out by hand for the benchmarks: the stub, a tar.gz made by the standard
// tool, and the trailer that points at it, so that both extractors get the same archive.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "payload/crc32.h"
#include "payload/payload_format.h"
#include "payload/payload_trailer.h"

namespace bench {

// The whole file; false when it cannot be read.
inline bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The stub's bytes, then the archive's, then a trailer that names the archive.
inline std::string PayloadBytes(const std::string& stub, const std::string& archive) {
  const std::span<const std::uint8_t> archive_bytes(
      reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
  payload::Trailer trailer;
  trailer.archive_offset = stub.size();
  trailer.archive_length = static_cast<std::uint32_t>(archive.size());
  trailer.archive_crc32 = payload::Crc32(0, archive_bytes);
  const auto encoded = payload::EncodeTrailer(trailer);
  return stub + archive +
         std::string(reinterpret_cast<const char*>(encoded.data()), encoded.size());
}

}  // namespace bench
