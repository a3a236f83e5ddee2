// The plan of a description's Tree: which of its files each disk without Files or
// Payload holds.
#pragma once

#include <string>
#include <vector>

#include "tools/pack/description.h"
#include "tools/pack/tree_split.h"

namespace pack {

// What a diskette of `disk` holds before its files: the label's root entry and, for a
// bootable disk, the system files. False with `error` when those cannot be measured.
[[nodiscard]] bool ReserveOf(const DiskDescription& disk, DiskReserve& reserve, std::string& error);

// Spreads the description's Tree over its disks that take it: `shares[i]` receives the
// entries of disk i (relative to the Tree), and `notes`, when given, one line per disk
// (number, FileName, files, bytes used, bytes free). Nothing to do without a Tree. False
// with `error` ("FILE:LINE: Tree: ...") when a file is larger than a diskette or the tree
// needs another number of disks than the description gives (the plan is noted then too).
[[nodiscard]] bool SpreadTree(const Description& description,
                              std::vector<std::vector<std::string>>& shares,
                              std::vector<std::string>* notes, std::string& error);

// A plan line: "disk N (FILENAME): F files, U bytes used, R bytes free".
std::string DescribeShare(int number, const std::string& file_name, const DiskShare& share);

}  // namespace pack
