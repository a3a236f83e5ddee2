// Free space of a drive: the FAT of a floppy slot's diskette, statvfs for a directory.
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "fat12/fat12.h"
#include "platform/dos.h"
#include "platform/fat12_file.h"

namespace platform {

// Turns a drive number into a letter, then reports free space as three factors: clusters, sectors
// per cluster and bytes per sector. The kind of drive decides where the figures come from. Every
// failure returns before info is written, so the caller's values then stay unchanged.
bool FreeSpace(int drive_number, FreeSpaceInfo& info) {
  if (drive_number == 0) drive_number = CurrentDriveNumber();  // 0: the current drive
  if (drive_number < 1 || drive_number > 26) {
    errno = EINVAL;
    return false;
  }
  const char letter = static_cast<char>('A' + drive_number - 1);
  switch (KindOfDrive(letter)) {
    case DriveKind::kFloppySlot: {
      Result failure;
      const auto volume = OpenFat12Volume(DriveHostPath(letter), false, failure);
      if (!volume) return false;
      info.available_clusters = volume->FreeClusters();
      // A full diskette has no free cluster to divide by, so 1 stands in; the product is zero
      // anyway.
      info.sectors_per_cluster = static_cast<std::uint32_t>(
          volume->FreeClusters() == 0
              ? 1
              : volume->FreeBytes() / volume->FreeClusters() / fat12::kSectorBytes);
      info.bytes_per_sector = fat12::kSectorBytes;
      return true;
    }
    case DriveKind::kDirectory: {
      struct statvfs st {};
      if (statvfs(DriveHostPath(letter).c_str(), &st) != 0) return false;
      // f_bavail counts in f_frsize units; f_bsize serves only when that is zero.
      const std::uint64_t block = st.f_frsize ? st.f_frsize : st.f_bsize;
      // A 4096-byte block gives 8 sectors; one under 512 gives 1, and the count below is rescaled
      // to match.
      std::uint64_t sectors_per_cluster = std::max<std::uint64_t>(1, block / 512);
      std::uint64_t clusters =
          static_cast<std::uint64_t>(st.f_bavail) * block / (sectors_per_cluster * 512);
      // Very large drives: bigger clusters keep the count within 32 bits.
      while (clusters > std::numeric_limits<std::uint32_t>::max()) {
        // 2^32 clusters of 8 sectors become 2^31 of 16, the same bytes; an odd count rounds down.
        clusters /= 2;
        sectors_per_cluster *= 2;
      }
      info.available_clusters = static_cast<std::uint32_t>(clusters);
      info.sectors_per_cluster = static_cast<std::uint32_t>(sectors_per_cluster);
      info.bytes_per_sector = 512;
      return true;
    }
    case DriveKind::kAbsent:
      break;
  }
  errno = ENOENT;
  return false;
}

}  // namespace platform
