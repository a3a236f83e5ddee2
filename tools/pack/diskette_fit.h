// Whether a disk's files can go onto one formatted 1.44 Mb diskette as they are: names
// DOS can hold, no links, and room in the clusters and the root directory.
#pragma once

#include <cstdint>
#include <string>

namespace pack {

// A freshly formatted 1.44 Mb diskette: 2847 clusters of 512 bytes, 224 root entries.
inline constexpr std::uint32_t kDisketteClusters = 2847;
inline constexpr std::uint32_t kClusterBytes = 512;
inline constexpr std::uint32_t kRootEntries = 224;
// Room kept for the system files of a bootable diskette when DERVANTO_SYSTEM_FILES does
// not name them: enough for the usual three files of a DOS system diskette.
inline constexpr std::uint32_t kSystemReserveClusters = 280;  // 143,360 bytes
inline constexpr std::uint32_t kSystemReserveEntries = 3;

struct DisketteUse {
  std::uint32_t clusters = 0;      // data clusters: files and sub-directories
  std::uint32_t root_entries = 0;  // entries in the root directory
  std::uint64_t file_bytes = 0;
  std::uint32_t files = 0;
};

// Walks `directory` and adds up what its contents take on a diskette. Refuses symbolic
// links, anything but regular files and directories, names that are not valid 8.3 names
// or name a device, directories deeper than a diskette takes and two names that are the
// same on a diskette. False with `error` naming the file; every file refused for its
// name, its kind or a link is told, one a line.
[[nodiscard]] bool MeasureDiskFiles(const std::string& directory, DisketteUse& use,
                                    std::string& error);

// What the system files take: measured from the directory DERVANTO_SYSTEM_FILES names, or
// the fixed reserve. `source` says which, for messages.
[[nodiscard]] bool MeasureSystemFiles(DisketteUse& use, std::string& source, std::string& error);

// Checks disk `number`'s files (with the volume label and, when bootable, the system files)
// against one diskette. False with `error` naming the disk and what is over (every line
// of it, when MeasureDiskFiles tells several files).
[[nodiscard]] bool CheckDisketteFit(int number, const std::string& directory, bool bootable,
                                    bool has_label, std::string& error);

}  // namespace pack
