// The end of the process asked from outside (on POSIX every signal that ends a process:
// INT, QUIT, TERM, HUP, PIPE, ALRM, USR1, USR2, XCPU, XFSZ, VTALRM, PROF): the program's
// clean-up runs outside the signal handler, and the process ends with the status a shell
// gives a killed program. The console backend notices the request while it waits.
#pragma once

namespace platform {

// Called, outside any signal handler, when such a signal arrived: the program's clean-up.
// It should end the process; when it returns, the process ends with status 128 + the
// signal number. The signal is noticed while the program waits for a key or
// for a child, and at the next flush otherwise.
using TerminationHandler = void (*)(int signal_number);
void SetTerminationHandler(TerminationHandler handler);
// Runs the termination handler, once, when such a signal arrived; the places that wait
// (key reads, a child's end) call it when interrupted.
void PollTermination();
// The terminating signal that arrived first, 0 for none.
int PendingTermination();
// The short name of a signal for messages: "INT" for SIGINT.
const char* SignalName(int signal_number);

}  // namespace platform
