// The BIOS disk service, emulated over the drive table. Floppy units 0 (A:) and 1 (B:)
// are slots: an image file or a block device. Fixed-disk units 0x80 + (letter - 'C') are
// directory drives. Status bytes are those of the PC.
#pragma once

#include <cstdint>

namespace platform {

namespace disk_status {
inline constexpr std::uint8_t kOk = 0x00;
inline constexpr std::uint8_t kBadCommand = 0x01;
inline constexpr std::uint8_t kNotFormatted = 0x02;  // address mark not found
inline constexpr std::uint8_t kWriteProtected = 0x03;
inline constexpr std::uint8_t kSectorNotFound = 0x04;
inline constexpr std::uint8_t kMediaChanged = 0x06;
inline constexpr std::uint8_t kTimeout = 0x80;  // no diskette, drive not ready
}  // namespace disk_status

inline constexpr int kFloppyDrive144 = 4;  // drive type of a 3.5-inch 1.44 Mb drive

struct DiskUnitRequest {
  int unit = 0;  // 0 A:, 1 B:, 0x80 C:, ...
  int head = 0;
  int track = 0;
  int sector = 1;  // 1-based
  int count = 1;
  std::uint8_t* buffer = nullptr;  // count * 512 bytes, the caller's
};

// Function 00h. On an image slot it also re-arms the change line for a diskette whose
// contents nothing has changed since it was inserted (see floppy_slot.h): the user of a PC
// takes such a diskette out to retry.
std::uint8_t DiskReset(int unit);
// Function 01h: the status of the last operation on the unit (0x00 for a directory drive
// that exists, for a floppy slot that holds a diskette; 0x80 for an unmapped unit).
std::uint8_t DiskLastStatus(int unit);
// Functions 02h, 03h, 04h on the 1.44 Mb geometry (80 tracks, 2 heads, 18 sectors).
// The first access after the program starts, and the first after the slot's medium
// changed (another file at the path, or its write bits changed), give 0x06 once (the
// change line). Writes made through this service or the FAT12
// module, by this process or a child, do not count as a change.
[[nodiscard]] std::uint8_t DiskRead(const DiskUnitRequest& request);
[[nodiscard]] std::uint8_t DiskWrite(const DiskUnitRequest& request);
[[nodiscard]] std::uint8_t DiskVerify(const DiskUnitRequest& request);
// Function 08h: true with the drive type for a floppy unit that is set; false otherwise.
[[nodiscard]] bool DiskDriveParameters(int unit, int& drive_type);

}  // namespace platform
