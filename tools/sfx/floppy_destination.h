// Extraction into a floppy slot: the archive's entries written through the FAT12 module
// into the slot's image, with the same name checks as for a directory.
#pragma once

#include <memory>
#include <string>

#include "fat12/fat12.h"

struct archive;

namespace sfx {

// A slot's volume read into memory before the archive is, so that reading the image
// overlaps the inflating; the failure to open it waits until the archive has opened, so
// that the messages come in the order they always have.
struct FloppyVolume {
  std::unique_ptr<fat12::Volume> volume;
  int status = 0;  // kExitOk, or the status ExtractToFloppy returns for the failure
  std::string error;
};
[[nodiscard]] FloppyVolume OpenFloppyVolume(const std::string& slot_host_path);

// Reads every entry of the open archive `a` and writes it into the FAT12 volume of the
// slot at `slot_host_path`, below `subdirectory` ("" for the root). Returns a payload exit
// status: kExitOk, kExitFull when the diskette is full (nothing of the failing file left;
// a file declared larger than a diskette is refused before its data is read),
// kExitRefused for a name that escapes, is not a valid 8.3 name or goes deeper than DOS
// keeps (entry_checks.h), kExitDamaged or kExitTruncated for archive errors,
// kExitWriteFailed otherwise; after a noted signal (interruption.h) the files finished so
// far are written and the status is 128 + signal. Messages go to `error`.
[[nodiscard]] int ExtractToFloppy(struct archive* a, const std::string& slot_host_path,
                                  const std::string& subdirectory, std::string& error);
// The same into a volume OpenFloppyVolume opened for the slot. With `blocks_stay` (the
// data blocks `a` hands out stay valid until the extraction ends, as when the whole
// archive is in memory), a file whose data comes in one block is written from that block
// rather than from a copy of it.
[[nodiscard]] int ExtractToFloppy(struct archive* a, FloppyVolume opened,
                                  const std::string& slot_host_path,
                                  const std::string& subdirectory, bool blocks_stay,
                                  std::string& error);

}  // namespace sfx
