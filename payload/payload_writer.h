// Making a payload: a copy of the quenby-sfx stub, a tar.gz of a directory's files, and
// the trailer with the archive's offset, length and CRC-32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace payload {

struct PackedEntry {
  std::string path;  // relative, "/" separated
  bool directory = false;
  std::uint64_t size = 0;
};

// Packs the regular files and directories below `directory` (modes and times kept) behind
// a copy of the stub at `stub_path`, into `output` (created executable, written whole or
// not at all). Symbolic links, devices, sockets and names that cannot be stored are
// refused. False with a message naming the file and the reason. With `selection`, only
// the entries below `directory` that it names (relative, "/" separated) are packed: a
// share of a tree spread over several disks.
[[nodiscard]] bool WritePayload(const std::string& stub_path, const std::string& directory,
                                const std::string& output, std::string& error,
                                const std::vector<std::string>* selection = nullptr);

// Lists what a payload holds; false with a message when it is not a valid payload.
[[nodiscard]] bool ListPayload(const std::string& payload, std::vector<PackedEntry>& entries,
                               std::string& error);

}  // namespace payload
