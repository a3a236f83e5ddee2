// What the run flow shows after a completed delivery: the readme messages and the offer
// to start the installation program.
#pragma once

#include <string>

namespace quenby {

// After a diskette set was worked through: where to find the instructions, if any.
void ShowDisketteReadme();
// After a hard disk copy into `destination`: the installation question when InstallFile
// is there (Yes replaces this program and, when that fails, ends it with status 1), then
// the readme message, if any.
void FinishHardDiskCopy(const std::string& destination);

}  // namespace quenby
