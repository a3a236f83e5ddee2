// Whether the installation program is where the runtime looks for it after a hard disk
// copy: `InstallFile`'s last component, directly in the directory that receives disk 1
// (the destination joined with disk 1's DstSubDir), and executable.
#pragma once

#include <string>

#include "tools/pack/description.h"

namespace pack {

// Looks in the files of every disk that is extracted into disk 1's directory: a Files
// directory, or a ready-made payload whose archive can be listed (a payload that cannot
// be listed is trusted, and so is the mode of a listed one, which the listing does not
// show). For a distribution that runs on `windows`, the program is one that Windows
// starts by its extension (.BAT, .CMD, .EXE, .COM) and its mode does not matter. False
// with "FILE:LINE: InstallFile: reason".
[[nodiscard]] bool CheckInstallFile(const Description& description, bool windows,
                                    std::string& error);

}  // namespace pack
