// The one system step of the BIOS disk service: moving sectors to or from a diskette image
// file. The rest of the service (geometry, change line, slot states) is the same on every
// system and lives in platform/shared/disk_service.cpp; each backend provides this hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Reads (or writes, with `write`) `bytes` bytes at `offset` of the image file at `path`;
// a write is on the medium before the call returns. Answers the PC status byte: kOk,
// kTimeout when the file is gone, kWriteProtected (write) or kNotFormatted (read) when it
// cannot be opened, kSectorNotFound when the transfer or the flush fails.
[[nodiscard]] std::uint8_t ImageFileTransfer(const std::string& path, bool write,
                                             std::int64_t offset, std::uint8_t* buffer,
                                             std::size_t bytes);

}  // namespace platform
