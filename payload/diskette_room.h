// What a set of files and directories takes on a freshly formatted 1.44 Mb diskette,
// counted the way the FAT12 volume lays them out: each file in whole 512-byte clusters,
// each directory one 32-byte entry in its parent and clusters for its own entries ("." and
// ".." included), the root directory limited to 224 entries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace payload {

inline constexpr std::uint32_t kDisketteDataClusters = 2847;
inline constexpr std::uint32_t kDisketteClusterBytes = 512;
inline constexpr std::uint32_t kDisketteRootEntries = 224;
inline constexpr std::uint64_t kDisketteDataBytes =
    std::uint64_t{kDisketteDataClusters} * kDisketteClusterBytes;  // 1,457,664

// The room used on one diskette, grown an entry at a time. Paths are relative to the
// diskette's root, "/" separated; a parent directory not yet added is added first.
class DisketteRoom {
 public:
  // What is there before any file: the volume label and the system files take root
  // entries, the system files clusters too.
  DisketteRoom(std::uint32_t reserved_clusters = 0, std::uint32_t reserved_root_entries = 0);

  void AddDirectory(std::string_view path);
  void AddFile(std::string_view path, std::uint64_t size);
  bool HasDirectory(std::string_view path) const;

  std::uint64_t clusters() const { return clusters_; }
  std::uint32_t root_entries() const { return root_entries_; }
  std::uint64_t files() const { return files_; }
  std::uint64_t file_bytes() const { return file_bytes_; }
  // Bytes the clusters take, and what the diskette has left (0 when over).
  std::uint64_t used_bytes() const { return clusters_ * kDisketteClusterBytes; }
  std::uint64_t free_bytes() const;
  // Whether everything added fits one diskette.
  bool Fits() const;

 private:
  void AddEntry(std::string_view directory);

  std::uint64_t clusters_ = 0;
  std::uint32_t root_entries_ = 0;
  std::uint64_t files_ = 0;
  std::uint64_t file_bytes_ = 0;
  std::map<std::string, std::uint32_t, std::less<>> directories_;  // path -> its entries
};

// Clusters a file of `bytes` takes.
inline std::uint64_t DisketteClustersFor(std::uint64_t bytes) {
  return (bytes + kDisketteClusterBytes - 1) / kDisketteClusterBytes;
}

}  // namespace payload
