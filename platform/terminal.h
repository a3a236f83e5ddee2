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
// exit, on every terminating signal and on fatal signals. A stop (SIGTSTP, SIGTTIN,
// SIGTTOU) restores it before the process stops; the continue takes it back and draws the
// whole screen again.
[[nodiscard]] bool StartTerminalConsole(std::string& error);

// Where a wait that reads no keys is interrupted (a child's end): after a stop and a
// continue, the program's screen is drawn again at once, under the child that has the
// terminal. Nothing happens otherwise.
void RedrawAfterContinue();

// Before this process is replaced by another program (exec), after the device's
// Suspend: the terminal leaves the alternate screen too and its screen is cleared, so
// that the new program starts on a clean screen with the cursor at the top-left. When the
// replacement fails, the device's Resume brings the program's screen back in full.
// Nothing happens when the terminal console is not the installed device.
void ReleaseTerminalForReplacement();

}  // namespace platform
