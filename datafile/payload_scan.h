// What the program knows of each disk's payload before it writes anything: whether the
// payload is whole (its trailer and the CRC-32 of its archive, read from the program file)
// and what its files take (read from the archive's entries). A payload that carries no
// trailer is a ready-made extractor of another kind: nothing is known of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "records/records.h"

namespace datafile {

struct PayloadScan {
  enum class Kind { kUnknown, kWhole, kDamaged };
  Kind kind = Kind::kUnknown;
  std::vector<std::uint64_t> file_sizes;  // every regular file of the archive
  std::uint32_t directories = 0;          // every directory entry
};

// Entry k: what the scan found in disk k's payload; filled by ScanPayloads.
extern std::array<PayloadScan, records::kMaxDisks + 1> PayloadScans;

// Reads `size` bytes of the open program file from `offset` as one payload.
[[nodiscard]] PayloadScan ScanPayload(platform::File& program, std::int64_t offset,
                                      std::uint32_t size);

// Scans every disk's payload of the program file at `program_path` into PayloadScans.
// Returns the number of the first damaged disk, 0 when none is, or -1 when the program
// file cannot be read (the copy that follows reports that).
[[nodiscard]] int ScanPayloads(const std::string& program_path);

// The room every scanned disk's files take on a drive whose clusters hold `cluster_bytes`:
// each file rounded up to whole clusters, a cluster for each directory entry and for each
// disk's own sub-directory.
std::uint64_t RoomNeeded(std::uint64_t cluster_bytes);

}  // namespace datafile
