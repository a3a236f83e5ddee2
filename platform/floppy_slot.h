// What a floppy slot holds right now, and the change line of each floppy unit.
//
// A slot is the host path of DERVANTO_DRIVE_A / _B. Its medium is the file the path
// resolves to (links followed), known by device, inode and birth time. A diskette is
// "swapped" when another file appears at the path; writing the image in place keeps the
// medium. chmod a-w is the write-protect tab, and it holds for root too; moving the tab
// takes the diskette out of a PC's drive, so a change of the write bits is a change too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::floppy {

enum class SlotState {
  kUnset,     // no host path for the letter
  kEmpty,     // the path is missing or a dangling link: no diskette
  kImage,     // a regular file: an image
  kDevice,    // a block device: a real drive
  kUnusable,  // something else (a directory, a socket): not a diskette
};

// Opaque to the callers: only equality matters. On POSIX, the file's device and inode.
struct MediumId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t birth_sec = 0;  // 0 when the file system keeps no birth time
  std::uint32_t birth_nsec = 0;
  std::uint32_t write_bits = 0;  // the permission bits for writing (the write-protect tab)
  bool operator==(const MediumId&) const = default;
};

struct SlotInfo {
  SlotState state = SlotState::kUnset;
  std::string path;
  MediumId medium;
  std::int64_t size = 0;
  bool write_protected = false;  // no write bit set, or we may not write it
};

// The slot of floppy unit 0 (A:) or 1 (B:), looked up in the drive table now.
SlotInfo InspectUnit(int unit);
// The same for a host path.
SlotInfo InspectPath(const std::string& host_path);
// The medium of a file already open as `fd`, known as InspectPath knows the one at a path;
// false when the system cannot tell.
[[nodiscard]] bool MediumOfDescriptor(int fd, MediumId& medium);

// The change line of an image slot: true once when the medium differs from the one this
// process saw last on the unit (the first look after start-up counts as a change). The
// contents of the image at that moment are kept as the medium's "as inserted" state.
bool TakeImageChange(int unit, const SlotInfo& slot);
// The disk reset of an image slot. A PC user who retries takes the diskette out and puts
// it back, which sets the change line again; a slot whose file stays cannot show that.
// So the reset re-arms the change line when the medium is the one seen last and its
// contents are still those it had when it was inserted: nothing was written to it but
// sectors put back as they were. A medium that a format or an extraction changed stays
// taken, so a diskette just made and left in the drive is not new.
void RearmUntouchedImage(int unit, const SlotInfo& slot);
// The drive was found empty: whatever is inserted next counts as a change.
void ForgetMedium(int unit);
// Starts the change lines afresh, as at program start (for tests).
void ResetChangeLines();

// ----- a folder slot: a new blank diskette at every request (folder_slot.cpp) -----

// When the slot of the unit names a directory (DERVANTO_DRIVE_A=/some/dir/, with or without
// the slash), puts a new blank diskette in the drive: a new empty image file in that
// folder, "<name>.img" (or "<name>-2.img" and so on when that one exists; made ones are
// never replaced), which the drive reads and writes from then on, children included, until
// the next one. The blank diskette taken out unused (still empty) goes away. False, with
// nothing changed, for a slot that is not a folder or an image that cannot be made.
bool InsertNewDiskette(int unit, std::string_view name);

// ----- a block device slot: the Linux floppy driver (floppy_device.cpp) -----

// The BIOS drive type from the driver's CMOS entry (4 for 3.5-inch 1.44 Mb); a block
// device that is not a floppy drive counts as type 4 when it holds exactly 1.44 Mb.
[[nodiscard]] bool DeviceDriveType(const std::string& device_path, int& drive_type);
// One transfer of `bytes` at `offset`, with the status byte of the PC. The first access
// after start-up, and the first after the driver saw a disk change, give 0x06.
[[nodiscard]] std::uint8_t DeviceTransfer(int unit, const std::string& device_path,
                                          std::int64_t offset, std::uint8_t* buffer,
                                          std::size_t bytes, bool write);

}  // namespace platform::floppy
