// The real console: our own writer over termios (raw mode, alternate screen, no line wrap,
// the cursor hidden unless shown), writing only the cells that changed, one write() per
// flush, and the key decoder for what terminals send.
#pragma once

#include <string>

#include "platform/termination.h"

namespace platform {

// Puts the terminal on standard input and output into the program's modes and installs it
// as the process-wide console device. False with a one-line reason when standard input or
// output is not a terminal. The terminal is restored by ExitProcess, on every normal
// exit, on SIGTERM and SIGHUP and on fatal signals.
bool StartTerminalConsole(std::string& error);

// Before this process is replaced by another program (exec), after the device's
// Suspend: the terminal leaves the alternate screen too, so that the new program and the
// shell after it find the terminal as it was before this program started. When the
// replacement fails, the device's Resume brings the program's screen back in full.
// Nothing happens when the terminal console is not the installed device.
void ReleaseTerminalForReplacement();

}  // namespace platform
