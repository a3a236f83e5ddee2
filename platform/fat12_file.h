// FAT12 volumes on host files: a diskette image or a floppy drive read into memory, its
// changes written back, a new diskette formatted. The volume itself is fat12/fat12.h.
#pragma once

#include <memory>
#include <string>

#include "fat12/fat12.h"

namespace platform {

// The image of the file or block device at host_path, for CommitFat12Volume to write back.
[[nodiscard]] std::unique_ptr<fat12::Volume> OpenFat12Volume(const std::string& host_path,
                                                             bool writable, std::string& error);

// Writes every change to the host file that OpenFat12Volume read, in as few writes as the
// changes allow, and syncs it once.
[[nodiscard]] bool CommitFat12Volume(fat12::Volume& volume, std::string& error);

// Formats the image or block device at host_path for 1.44 Mb. A file shorter than the
// image is extended and one that does not exist is created; a full format rewrites every
// sector. The image is built in memory, written in as few writes as its layout allows and
// synced once. False with a reason on failure (errno is kept: ENOSPC, EACCES, EROFS).
[[nodiscard]] bool FormatFat12(const std::string& host_path, const fat12::FormatOptions& options,
                               std::string& error);
[[nodiscard]] bool FormatFat12(const std::string& host_path, const fat12::FormatOptions& options,
                               fat12::FormatReport& report, std::string& error);

}  // namespace platform
