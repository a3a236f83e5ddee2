// The end of the process asked from outside (SIGTERM, SIGHUP on POSIX): the program's
// clean-up runs outside the signal handler, and the process ends with the status a shell
// gives a killed program. The console backend notices the request while it waits.
#pragma once

namespace platform {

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
