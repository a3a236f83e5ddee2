// The image-file step of the BIOS disk service on Windows: the sectors move with the
// positioned reads and writes of host_files.h, and a write is flushed before the status
// says it is done.
#include "platform/disk_service.h"
#include "platform/shared/disk_image_io.h"
#include "platform/windows/host_files.h"

namespace platform {

std::uint8_t ImageFileTransfer(const std::string& path, bool write, std::int64_t offset,
                               std::uint8_t* buffer, std::size_t bytes) {
  windows::UniqueHandle file = windows::OpenHostFile(path, write ? GENERIC_WRITE : GENERIC_READ,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!file.IsOpen()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return disk_status::kTimeout;
    return write ? disk_status::kWriteProtected : disk_status::kNotFormatted;
  }
  const bool moved = write ? windows::WriteAt(file.get(), offset, buffer, bytes)
                           : windows::ReadAt(file.get(), offset, buffer, bytes);
  // The write is on the medium before the status says so.
  const bool synced = !write || FlushFileBuffers(file.get());
  const bool closed = file.Close();
  if (!moved || !synced || !closed) return disk_status::kSectorNotFound;
  return disk_status::kOk;
}

}  // namespace platform
