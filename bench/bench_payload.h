// Files for the benchmarks: what they read back, and payloads laid out by hand
// (testsupport::PayloadBytes: the stub, a tar.gz made by the standard tool, and the
// trailer that points at it), so that both extractors get the same archive.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "payload/crc32.h"
#include "payload/payload_format.h"
#include "payload/payload_trailer.h"
#include "tests/support/payload_bytes.h"

namespace bench {

// The whole file; false when it cannot be read.
inline bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace bench
