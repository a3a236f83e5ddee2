// The process's own environment, changed before anything reads it: the command line's
// --drive X=PATH is the same as DERVANTO_DRIVE_X=PATH in the environment, for the drive
// table and for every child that inherits it.
#pragma once

#include <string>

namespace platform {

// Sets (or replaces) one variable. False when the system refuses it (a name with "=").
[[nodiscard]] bool SetEnvironment(const std::string& name, const std::string& value);

}  // namespace platform
