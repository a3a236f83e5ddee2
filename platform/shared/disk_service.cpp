// The BIOS disk service over the drive table. Floppy units are slots (image files, or
// block devices where the system has them), fixed-disk units are directory drives; each
// request answers with the status byte a PC would give for the slot's state. The image
// file's reads and writes are the backend's (platform/shared/disk_image_io.h).
#include "platform/disk_service.h"

#include <vector>

#include "fat12/fat12.h"
#include "platform/dos.h"
#include "platform/floppy_slot.h"
#include "platform/shared/disk_image_io.h"

namespace platform {
namespace {

constexpr int kTracks = 80;
constexpr int kHeads = 2;
constexpr int kSectorsPerTrack = 18;

bool IsFloppyUnit(int unit) { return unit == 0 || unit == 1; }

// The letter of a fixed-disk unit: 0x80 is C:, up to 0x97 for Z:.
bool FixedDiskLetter(int unit, char& letter) {
  if (unit < 0x80 || unit > 0x80 + ('Z' - 'C')) return false;
  letter = static_cast<char>('C' + (unit - 0x80));
  return true;
}

std::uint8_t DirectoryDriveStatus(int unit) {
  char letter = 0;
  if (!FixedDiskLetter(unit, letter)) return disk_status::kTimeout;
  return KindOfDrive(letter) == DriveKind::kDirectory ? disk_status::kOk : disk_status::kTimeout;
}

// The byte range of a request on the 1.44 Mb geometry; false when it leaves the diskette.
bool RequestRange(const DiskUnitRequest& request, std::int64_t& offset, std::size_t& bytes) {
  if (request.head < 0 || request.head >= kHeads || request.track < 0 || request.track >= kTracks ||
      request.sector < 1 || request.sector > kSectorsPerTrack || request.count < 1) {
    return false;
  }
  const std::int64_t first =
      (static_cast<std::int64_t>(request.track) * kHeads + request.head) * kSectorsPerTrack +
      (request.sector - 1);
  if (first + request.count > fat12::kSectors) return false;
  offset = first * fat12::kSectorBytes;
  bytes = static_cast<std::size_t>(request.count) * fat12::kSectorBytes;
  return true;
}

enum class Operation { kRead, kWrite, kVerify };

std::uint8_t ImageTransfer(const floppy::SlotInfo& slot, int unit, Operation operation,
                           std::int64_t offset, std::uint8_t* buffer, std::size_t bytes) {
  if (floppy::TakeImageChange(unit, slot)) return disk_status::kMediaChanged;
  if (operation == Operation::kWrite && slot.write_protected) {
    return disk_status::kWriteProtected;
  }
  if (slot.size < static_cast<std::int64_t>(fat12::kImageBytes)) {
    return disk_status::kNotFormatted;  // a new diskette: no sector has been formatted
  }
  return ImageFileTransfer(slot.path, operation == Operation::kWrite, offset, buffer, bytes);
}

std::uint8_t FloppyTransfer(const DiskUnitRequest& request, Operation operation) {
  const floppy::SlotInfo slot = floppy::InspectUnit(request.unit);
  std::int64_t offset = 0;
  std::size_t bytes = 0;
  switch (slot.state) {
    case floppy::SlotState::kUnset:
    case floppy::SlotState::kEmpty:
    case floppy::SlotState::kUnusable:
      floppy::ForgetMedium(request.unit);
      return disk_status::kTimeout;
    case floppy::SlotState::kImage:
    case floppy::SlotState::kDevice:
      break;
  }
  if (!RequestRange(request, offset, bytes)) return disk_status::kSectorNotFound;
  // Verify reads into a buffer of its own: the caller's buffer is not needed for it.
  std::vector<std::uint8_t> scratch;
  std::uint8_t* buffer = request.buffer;
  if (operation == Operation::kVerify || buffer == nullptr) {
    if (operation != Operation::kVerify) return disk_status::kBadCommand;
    scratch.resize(bytes);
    buffer = scratch.data();
  }
  if (slot.state == floppy::SlotState::kDevice) {
    return floppy::DeviceTransfer(request.unit, slot.path, offset, buffer, bytes,
                                  operation == Operation::kWrite);
  }
  return ImageTransfer(slot, request.unit, operation, offset, buffer, bytes);
}

std::uint8_t Transfer(const DiskUnitRequest& request, Operation operation) {
  if (!IsFloppyUnit(request.unit)) {
    // Sector access to a directory drive is not something the program asks for.
    return DirectoryDriveStatus(request.unit) == disk_status::kOk ? disk_status::kBadCommand
                                                                  : disk_status::kTimeout;
  }
  return FloppyTransfer(request, operation);
}

}  // namespace

std::uint8_t DiskReset(int unit) {
  // A block device keeps the driver's own change line; an image slot's line is re-armed
  // for a diskette that nothing has changed since it was inserted.
  if (IsFloppyUnit(unit)) floppy::RearmUntouchedImage(unit, floppy::InspectUnit(unit));
  return DiskLastStatus(unit);
}

std::uint8_t DiskLastStatus(int unit) {
  if (!IsFloppyUnit(unit)) return DirectoryDriveStatus(unit);
  // A slot answers while it holds a diskette; asking does not touch the change line.
  switch (floppy::InspectUnit(unit).state) {
    case floppy::SlotState::kImage:
    case floppy::SlotState::kDevice:
      return disk_status::kOk;
    default:
      return disk_status::kTimeout;
  }
}

std::uint8_t DiskRead(const DiskUnitRequest& request) {
  return Transfer(request, Operation::kRead);
}
std::uint8_t DiskWrite(const DiskUnitRequest& request) {
  return Transfer(request, Operation::kWrite);
}
std::uint8_t DiskVerify(const DiskUnitRequest& request) {
  return Transfer(request, Operation::kVerify);
}

bool DiskDriveParameters(int unit, int& drive_type) {
  if (!IsFloppyUnit(unit)) return false;
  const floppy::SlotInfo slot = floppy::InspectUnit(unit);
  if (slot.state == floppy::SlotState::kUnset) return false;
  if (slot.state == floppy::SlotState::kDevice) {
    return floppy::DeviceDriveType(slot.path, drive_type);
  }
  // An image slot is a 3.5-inch 1.44 Mb drive, whether or not a diskette is in it.
  drive_type = kFloppyDrive144;
  return true;
}

}  // namespace platform
