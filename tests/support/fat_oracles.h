// The independent readers that check the FAT12 images our code makes: fsck.fat for the
// volume's consistency, mtools for what is in it. MTOOLS_SKIP_CHECK is the caller's to set
// (mtools refuses unusual geometry without it).
#pragma once

#include <string>

#include "tests/support/run_program.h"

namespace testsupport {

// fsck.fat -n (check, change nothing): status 0 for a clean volume.
ProgramRun FsckImage(const std::string& image);
// Adds a test failure, with fsck's report, unless the volume is clean.
void ExpectFsckClean(const std::string& image);

// mdir of a directory of the image ("::" is the root, "::SUB" a sub-directory).
std::string MdirImage(const std::string& image, const std::string& directory = "::");
// mtype of a file of the image, by its path inside it ("DIR/FILE.EXT").
ProgramRun MtypeImage(const std::string& image, const std::string& file);

}  // namespace testsupport
