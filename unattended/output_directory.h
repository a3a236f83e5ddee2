// Where the unattended commands write: the directory is checked, or made, before anything
// goes into it, so that a bad output path costs nothing.
#pragma once

#include <string>

namespace unattended {

// The directory that extract and images write into: an existing directory, or one made
// now when its parent exists. False with "DIR: not a directory", "PARENT: does not exist"
// or "DIR: cannot be created: reason".
[[nodiscard]] bool PrepareOutputDirectory(const std::string& directory, std::string& error);

// Whether the directory holds any entry; false for one that does not exist.
bool HoldsEntries(const std::string& directory);

}  // namespace unattended
