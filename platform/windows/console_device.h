// What the Windows backend's process starter needs of the console device: the screen
// buffer a child writes on while it has the console.
#pragma once

#include "platform/windows/win_api.h"

namespace platform::windows {

// The console screen buffer the program's screen is on while the console device runs
// (a child started meanwhile writes on it, from the screen's cursor on), or null when it
// does not run or was released for a program that takes the process's place.
HANDLE ConsoleBufferForChild();

}  // namespace platform::windows
