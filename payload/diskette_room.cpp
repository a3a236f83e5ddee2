#include "payload/diskette_room.h"

#include <vector>

namespace payload {

namespace {

constexpr std::uint32_t kEntryBytes = 32;
constexpr std::uint32_t kEntriesPerCluster = kDisketteClusterBytes / kEntryBytes;

std::string_view ParentOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

DisketteRoom::DisketteRoom(std::uint32_t reserved_clusters, std::uint32_t reserved_root_entries)
    : clusters_(reserved_clusters), root_entries_(reserved_root_entries) {}

bool DisketteRoom::HasDirectory(std::string_view path) const {
  return path.empty() || directories_.find(path) != directories_.end();
}

// One more entry in `directory`: a root entry, or a new cluster when the directory's
// clusters are full.
void DisketteRoom::AddEntry(std::string_view directory) {
  if (directory.empty()) {
    ++root_entries_;
    return;
  }
  const auto found = directories_.find(directory);
  std::uint32_t& entries = found->second;
  if (entries % kEntriesPerCluster == 0) ++clusters_;
  ++entries;
}

void DisketteRoom::AddDirectory(std::string_view path) {
  // The missing directories on the way, nearest the root last: made from the root down,
  // in a loop, however deep the path goes.
  std::vector<std::string_view> missing;
  for (std::string_view at = path; !HasDirectory(at); at = ParentOf(at)) missing.push_back(at);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    AddEntry(ParentOf(*it));
    directories_.emplace(std::string(*it), 2);  // "." and ".."
    ++clusters_;
  }
}

void DisketteRoom::AddFile(std::string_view path, std::uint64_t size) {
  const std::string_view parent = ParentOf(path);
  AddDirectory(parent);
  AddEntry(parent);
  clusters_ += DisketteClustersFor(size);
  file_bytes_ += size;
  ++files_;
}

std::uint64_t DisketteRoom::free_bytes() const {
  return clusters_ >= kDisketteDataClusters ? 0 : kDisketteDataBytes - used_bytes();
}

bool DisketteRoom::Fits() const {
  return clusters_ <= kDisketteDataClusters && root_entries_ <= kDisketteRootEntries;
}

}  // namespace payload
