// Packing several disks' payloads at once. Each payload is made from its own directory
// alone, so the bytes do not depend on which worker made it or when.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace pack {

// At most this many payloads are made (and held in memory) at the same time.
inline constexpr int kMaxPackingWorkers = 8;

struct PackJob {
  int disk = 0;         // for messages
  std::string files;    // the directory to pack
  std::string payload;  // the payload to write
  // For a disk that takes a share of a tree: the entries of `files` it holds.
  bool selected = false;
  std::vector<std::string> selection{};
};

// How many workers pack `jobs` payloads: `requested` (0 for one per hardware thread),
// capped by kMaxPackingWorkers and by the number of jobs; at least 1.
int PackingWorkers(int requested, std::size_t jobs);

// Packs every job with `workers` threads. On failure no further job is started and the
// error is that of the lowest-numbered job that failed, the same one a single worker
// would report. `failure`, when given, receives that job's index and the payload writer's
// own reason, for a caller that words the message itself.
struct PackFailure {
  std::size_t job = 0;
  std::string reason;
};
[[nodiscard]] bool PackAll(const std::string& stub, std::span<const PackJob> jobs, int workers,
                           std::string& error, PackFailure* failure = nullptr);

}  // namespace pack
