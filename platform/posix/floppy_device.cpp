// A floppy slot that is a block device: a real drive, through the Linux floppy driver.
// The driver gives the drive's CMOS type, its change line and the write-protect state;
// sectors move with pread/pwrite on the device.
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "fat12/fat12.h"
#include "platform/disk_service.h"
#include "platform/floppy_slot.h"
#include "platform/posix/unique_fd.h"

namespace platform::floppy {
namespace {

// Whether this process has touched the device of each unit since it started.
std::array<bool, 2> g_device_seen{};

std::uint8_t StatusOfErrno(int error, bool write) {
  switch (error) {
    case ENXIO:
    case ENOMEDIUM:
    case ENODEV:
    case ENOENT:
      return disk_status::kTimeout;
    case EROFS:
    case EACCES:
    case EPERM:
      return write ? disk_status::kWriteProtected : disk_status::kTimeout;
    default:
      return disk_status::kNotFormatted;  // a sector that cannot be read: no address mark
  }
}

}  // namespace

bool DeviceDriveType(const std::string& device_path, int& drive_type) {
  UniqueFd fd(open(device_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  floppy_drive_params params{};
  if (ioctl(fd.get(), FDGETDRVPRM, &params) == 0) {
    drive_type = params.cmos;
    return params.cmos > 0;
  }
  std::uint64_t bytes = 0;
  if (ioctl(fd.get(), BLKGETSIZE64, &bytes) == 0 && bytes == fat12::kImageBytes) {
    drive_type = kFloppyDrive144;
    return true;
  }
  return false;
}

std::uint8_t DeviceTransfer(int unit, const std::string& device_path, std::int64_t offset,
                            std::uint8_t* buffer, std::size_t bytes, bool write) {
  if (unit != 0 && unit != 1) return disk_status::kBadCommand;
  bool& seen = g_device_seen[static_cast<std::size_t>(unit)];
  {
    UniqueFd probe(open(device_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (probe.get() < 0) return disk_status::kTimeout;
    floppy_drive_struct state{};
    if (ioctl(probe.get(), FDPOLLDRVSTAT, &state) == 0) {
      if (state.flags & (FD_DISK_CHANGED | FD_DISK_NEWCHANGE)) seen = false;
      if (write && !(state.flags & FD_DISK_WRITABLE) && seen) {
        return disk_status::kWriteProtected;
      }
    }
  }
  UniqueFd fd(open(device_path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (StatusOfErrno(error, write) == disk_status::kTimeout) seen = false;
    return StatusOfErrno(error, write);
  }
  if (!seen) {
    seen = true;
    return disk_status::kMediaChanged;
  }
  const ssize_t moved =
      write ? pwrite(fd.get(), buffer, bytes, offset) : pread(fd.get(), buffer, bytes, offset);
  if (moved < 0) return StatusOfErrno(errno, write);
  if (static_cast<std::size_t>(moved) != bytes) return disk_status::kSectorNotFound;
  if (write && fsync(fd.get()) != 0) return StatusOfErrno(errno, write);
  return disk_status::kOk;
}

}  // namespace platform::floppy
