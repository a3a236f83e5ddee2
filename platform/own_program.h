// The running program's own file: the payload stub reads the archive behind its code.
#pragma once

#include <string>

namespace platform {

// A path that opens this program's file whatever name it was started under and wherever
// it was moved since (the kernel's link to it on Linux).
std::string OwnProgramFile();
// Where the program's file is, for its name in messages; OwnProgramFile() when that
// cannot be told.
std::string OwnProgramPath();

}  // namespace platform
