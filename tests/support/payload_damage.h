// Damages a built distribution the way a bad copy does: one byte flipped inside the
// archive of one disk's payload, so that its checksum no longer holds.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <ios>
#include <string>

#include "unattended/distribution.h"

namespace testsupport {

// Flips one byte inside the archive of disk `number`'s payload (disks count from 1), just
// before the payload's trailer.
inline void DamagePayload(const std::string& program, int number) {
  unattended::Distribution d;
  std::string error;
  ASSERT_TRUE(unattended::LoadDistribution(program, d, error)) << error;
  const unattended::DiskView& disk = d.disks.at(static_cast<std::size_t>(number - 1));
  std::fstream f(program, std::ios::in | std::ios::out | std::ios::binary);
  const auto at =
      static_cast<std::streamoff>(d.start + disk.payload_offset + disk.payload_size - 24 - 40);
  f.seekg(at);
  const char byte = static_cast<char>(f.get() ^ 0x5A);
  f.seekp(at);
  f.put(byte);
  ASSERT_TRUE(f.good());
}

}  // namespace testsupport
