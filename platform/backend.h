// The console backend of the system the program is built for, chosen by the build: the
// terminal on POSIX. The program starts it without knowing which one it is.
#pragma once

#include <string>

#include "platform/termination.h"

namespace platform {

// Starts the system's console backend and installs it as the process-wide console device.
// False with a one-line reason when there is no console to run on.
[[nodiscard]] bool StartConsoleBackend(std::string& error);

// After the console has ended (the device's Shutdown): clears the system's own screen and
// puts the cursor at its top-left, so that what is written next starts on a clean screen,
// as the program's last screen was. Nothing happens when the console never ran.
void ClearScreenAfterConsole();

// Called when the user presses Esc, F3 or Ctrl+C while the window is too small to show
// the screen: the program's own way out, since no question can be seen there. It should
// end the process; when it returns (or none is set), the process ends with status 0.
using SmallWindowExitHandler = void (*)();
void SetSmallWindowExitHandler(SmallWindowExitHandler handler);

// The program's name for a message on standard error: the last component of its path.
std::string ProgramName(const std::string& program_path);

}  // namespace platform
