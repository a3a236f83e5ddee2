// The terminal backend's signal handling: what the handlers record and how the terminal
// is put back from inside a fatal signal. Only platform/posix/terminal*.cpp use it.
#pragma once

#include <termios.h>

#include <string>

namespace platform::terminal_signals {

// Installs the handlers (once): SIGTERM and SIGHUP are recorded for PollTermination,
// SIGWINCH is recorded as a resize, and both wake a waiting key read through a pipe; the
// fatal signals restore the terminal and end the process with their default action.
bool Install(std::string& error);

// The read end of the wake-up pipe: readable after any recorded signal.
int WakeFd();
// Empties the pipe; true when a resize arrived since the last call.
bool TakeResize();

// Records a termination as if the signal had arrived (the terminal hung up).
void RaiseTermination(int signal_number);

// While armed, a fatal signal writes the leave sequence to `fd` and restores `modes` on
// it before the process dies. Only async-signal-safe calls are made then.
void ArmFatalRestore(int fd, const termios& modes);
void DisarmFatalRestore();

// Around a child program: Ctrl+C and Ctrl+\ then reach the child (the terminal is in its
// own modes); this program keeps running and waits for the child's end.
void CatchInterrupts();
void ReleaseInterrupts();

}  // namespace platform::terminal_signals
