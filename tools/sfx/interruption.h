// Signals that end an extraction: every terminating signal (INT, QUIT, TERM, HUP, PIPE,
// ALRM, USR1, USR2, XCPU, XFSZ, VTALRM, PROF) is noted rather than obeyed at once, so that
// the extraction can remove the file it is writing, keep the entries it finished and end
// with 128 + the signal's number.
#pragma once

namespace sfx {

// Installs the handlers (without SA_RESTART: a blocked system call returns EINTR and the
// extraction looks at the note).
void CatchInterruptions();

// The number of the first signal noted since CatchInterruptions, or 0.
int PendingInterruption();

// The payload's exit status after the signal `signal_number`.
inline int InterruptedStatus(int signal_number) { return 128 + signal_number; }

}  // namespace sfx
