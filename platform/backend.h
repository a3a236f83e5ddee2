// The console backend of the system the program is built for, chosen by the build: the
// terminal on POSIX. The program starts it without knowing which one it is.
#pragma once

#include <string>

#include "platform/termination.h"

namespace platform {

// Starts the system's console backend and installs it as the process-wide console device.
// False with a one-line reason when there is no console to run on.
bool StartConsoleBackend(std::string& error);

// The program's name for a message on standard error: the last component of its path.
std::string ProgramName(const std::string& program_path);

}  // namespace platform
