// Spreading one tree of files over as many diskettes as it needs: in the tree's order
// (each directory's names sorted, a directory before its contents), a directory kept
// whole on one diskette wherever it fits one, each diskette counted cluster by cluster as
// the formatted diskette holds it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "payload/diskette_room.h"

namespace pack {

struct TreeEntry {
  std::string path;  // relative to the tree, "/" separated
  bool directory = false;
  std::uint64_t size = 0;
};

// What a diskette holds before its share of the tree: the volume label's root entry, the
// system files of a bootable disk.
struct DiskReserve {
  std::uint32_t clusters = 0;
  std::uint32_t root_entries = 0;
};

struct DiskShare {
  std::vector<std::string> paths;  // the directories and files it holds, in the tree's order
  payload::DisketteRoom room;      // what they take, the reserve included
};

// The entries below `root` in the tree's order. The tree must be one a diskette can hold
// (8.3 names, no links, nothing but files and directories; see MeasureDiskFiles). False
// with `error` naming the file.
[[nodiscard]] bool ReadTree(const std::string& root, std::vector<TreeEntry>& entries,
                            std::string& error);

// Spreads `tree` (in the tree's order, parents before their contents; a parent not
// listed is implied) over diskettes: disk i takes reserves[i], or the last one given for
// the disks after them. False with `error` when a file is larger than a diskette.
[[nodiscard]] bool SplitTree(std::span<const TreeEntry> tree, std::span<const DiskReserve> reserves,
                             std::vector<DiskShare>& shares, std::string& error);

}  // namespace pack
