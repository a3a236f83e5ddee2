// FAT12 volumes on host files: a diskette image or a floppy drive read into memory, its
// changes written back, a new diskette formatted. The volume itself is fat12/fat12.h.
#pragma once

#include <memory>
#include <string>

#include "fat12/fat12.h"
#include "platform/io_status.h"

namespace platform {

// The image of the file or block device at host_path, for CommitFat12Volume to write back.
// Null with `failure` when there is no diskette ("not found"), the slot holds something
// else, a writable volume is asked of a write-protected diskette ("write-protected"),
// or the image cannot be read or is not a formatted diskette.
[[nodiscard]] std::unique_ptr<fat12::Volume> OpenFat12Volume(const std::string& host_path,
                                                             bool writable, Result& failure);

// Writes every change to the host file that OpenFat12Volume read, in as few writes as the
// changes allow, and syncs it once. "full" when the host's drive is.
Result CommitFat12Volume(fat12::Volume& volume);

// Formats the image or block device at host_path for 1.44 Mb. A file shorter than the
// image is extended and one that does not exist is created; a full format rewrites every
// sector. The image is built in memory, written in as few writes as its layout allows and
// synced once. A failure names the path and the reason ("full", "write-protected", ...).
Result FormatFat12(const std::string& host_path, const fat12::FormatOptions& options);
Result FormatFat12(const std::string& host_path, const fat12::FormatOptions& options,
                   fat12::FormatReport& report);

}  // namespace platform
