// Floppy slots on Windows are image files (or folders of them): a real drive is not
// reached sector by sector here, so no slot is ever a device and these answer as for a
// drive that is not there.
#include "platform/disk_service.h"
#include "platform/floppy_slot.h"

namespace platform::floppy {

bool DeviceDriveType(const std::string& /*device_path*/, int& /*drive_type*/) { return false; }

std::uint8_t DeviceTransfer(int /*unit*/, const std::string& /*device_path*/,
                            std::int64_t /*offset*/, std::uint8_t* /*buffer*/,
                            std::size_t /*bytes*/, bool /*write*/) {
  return disk_status::kTimeout;
}

}  // namespace platform::floppy
