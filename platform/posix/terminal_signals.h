// The terminal backend's signal handling: what the handlers record and how the terminal
// is put back from inside a signal that stops or kills the process. Only
// platform/posix/terminal*.cpp use it.
#pragma once

#include <termios.h>

#include <string>

namespace platform::terminal_signals {

// Installs the handlers (once). The terminating signals (INT, QUIT, TERM, HUP, PIPE, ALRM,
// USR1, USR2, XCPU, XFSZ, VTALRM, PROF) are recorded for PollTermination, except the
// Ctrl+C and Ctrl+\ that the keyboard sends while a child has the terminal: those are the
// child's. SIGWINCH is recorded as a resize, SIGCONT as a continue; each wakes a waiting
// key read through a pipe. SIGTSTP, SIGTTIN and SIGTTOU put the terminal back before the
// process stops; the fatal signals put it back and end the process with their default
// action.
[[nodiscard]] bool Install(std::string& error);

// The read end of the wake-up pipe: readable after any recorded signal.
int WakeFd();
// Empties the pipe; true when a resize arrived since the last call.
bool TakeResize();
// True when the process was continued after a stop since the last call: the terminal is
// back in the program's modes and on its screen, which must be drawn again in full.
bool TakeContinued();

// Records a termination as if the signal had arrived (the terminal hung up).
void RaiseTermination(int signal_number);

// While armed, the handlers put the terminal on `fd` back themselves with async-signal-safe
// calls: a fatal signal or a stop leaves the program's screen and restores `saved`; a
// continue sets `raw` again and enters the program's screen.
void ArmRestore(int fd, const termios& saved, const termios& raw);
void DisarmRestore();
// True while a stop has given the terminal back and no continue in the foreground has
// taken it again: the program then writes nothing to it and leaves its modes alone (a
// job ended while stopped or in the background must not draw over the shell's screen).
bool LeftAtStop();
// A child program has the terminal, in the terminal's own modes, on the program's screen
// with the cursor shown: a continue then keeps those modes.
void SetLent(bool lent);

}  // namespace platform::terminal_signals
