// The image-file step of the BIOS disk service on POSIX: the sectors move with pread and
// pwrite, and a write is flushed with fdatasync before the status says it is done.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/disk_service.h"
#include "platform/posix/unique_fd.h"
#include "platform/shared/disk_image_io.h"

namespace platform {

std::uint8_t ImageFileTransfer(const std::string& path, bool write, std::int64_t offset,
                               std::uint8_t* buffer, std::size_t bytes) {
  UniqueFd file(open(path.c_str(), (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC));
  const int fd = file.get();
  if (fd < 0) {
    if (errno == ENOENT) return disk_status::kTimeout;
    return write ? disk_status::kWriteProtected : disk_status::kNotFormatted;
  }
  const ssize_t moved =
      write ? pwrite(fd, buffer, bytes, offset) : pread(fd, buffer, bytes, offset);
  const bool synced = !write || fdatasync(fd) == 0;
  const bool closed = file.Close();
  if (moved < 0 || static_cast<std::size_t>(moved) != bytes) {
    return disk_status::kSectorNotFound;
  }
  if (!synced || !closed) return disk_status::kSectorNotFound;
  return disk_status::kOk;
}

}  // namespace platform
