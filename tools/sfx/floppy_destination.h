// Extraction into a floppy slot: the archive's entries written through the FAT12 module
// into the slot's image, with the same name checks as for a directory.
#pragma once

#include <string>

struct archive;

namespace sfx {

// Reads every entry of the open archive `a` and writes it into the FAT12 volume of the
// slot at `slot_host_path`, below `subdirectory` ("" for the root). Returns a payload exit
// status: kExitOk, kExitFull when the diskette is full (nothing of the failing file left),
// kExitRefused for a name that escapes or is not a valid 8.3 name, kExitDamaged or
// kExitTruncated for archive errors, kExitWriteFailed otherwise; after a noted signal
// (interruption.h) the files finished so far are written and the status is 128 + signal.
// Messages go to `error`.
[[nodiscard]] int ExtractToFloppy(struct archive* a, const std::string& slot_host_path,
                                  const std::string& subdirectory, std::string& error);

}  // namespace sfx
