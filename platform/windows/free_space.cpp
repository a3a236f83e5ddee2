// Free space of a drive: the FAT of a floppy slot's diskette, GetDiskFreeSpaceExW for a
// directory (what this user may still write, quotas counted).
#include <limits>
#include <string>

#include "fat12/fat12.h"
#include "platform/dos.h"
#include "platform/fat12_file.h"
#include "platform/windows/utf16.h"
#include "platform/windows/win_api.h"

namespace platform {

bool FreeSpace(int drive_number, FreeSpaceInfo& info) {
  if (drive_number == 0) drive_number = CurrentDriveNumber();  // 0: the current drive
  if (drive_number < 1 || drive_number > 26) return false;
  const char letter = static_cast<char>('A' + drive_number - 1);
  switch (KindOfDrive(letter)) {
    case DriveKind::kFloppySlot: {
      Result failure;
      const auto volume = OpenFat12Volume(DriveHostPath(letter), false, failure);
      if (!volume) return false;
      info.available_clusters = volume->FreeClusters();
      info.sectors_per_cluster = static_cast<std::uint32_t>(
          volume->FreeClusters() == 0
              ? 1
              : volume->FreeBytes() / volume->FreeClusters() / fat12::kSectorBytes);
      info.bytes_per_sector = fat12::kSectorBytes;
      return true;
    }
    case DriveKind::kDirectory: {
      ULARGE_INTEGER available{}, total{}, free{};
      const std::wstring root = windows::Wide(DriveHostPath(letter));
      if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) return false;
      // 4 KiB clusters, as NTFS keeps them; very large drives get bigger ones so that the
      // count stays within 32 bits.
      std::uint64_t sectors_per_cluster = 8;
      std::uint64_t clusters = available.QuadPart / (sectors_per_cluster * 512);
      while (clusters > std::numeric_limits<std::uint32_t>::max()) {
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
  return false;
}

}  // namespace platform
