// The real console: our own writer over termios (raw mode, alternate screen, no line wrap,
// the cursor hidden unless shown), writing only the cells that changed, one write() per
// flush, and the key decoder for what terminals send.
#pragma once

#include <string>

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

// Called, outside any signal handler, when SIGTERM or SIGHUP arrived: the program's
// clean-up. It should end the process; when it returns, the process ends with status
// 128 + the signal number. The signal is noticed while the program waits for a key or
// for a child, and at the next flush otherwise.
using TerminationHandler = void (*)(int signal_number);
void SetTerminationHandler(TerminationHandler handler);
// Runs the termination handler when SIGTERM or SIGHUP arrived since the last call; the
// places that wait (key reads, a child's end) call it when interrupted.
void PollTermination();
// The SIGTERM or SIGHUP that arrived and was not handled yet, 0 for none.
int PendingTermination();

}  // namespace platform
