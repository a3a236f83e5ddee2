// The identity of a diskette image on Windows, for the floppy slot and FAT12 files.
#pragma once

#include "platform/floppy_slot.h"
#include "platform/windows/win_api.h"

namespace platform::windows {

// The medium of an open file: volume serial number, file index and creation time, which
// together tell one file from any other, and its read-only attribute (the write-protect
// tab). False when the system cannot tell.
bool MediumOfHandle(HANDLE file, floppy::MediumId& medium);

}  // namespace platform::windows
