// The signals that end a program from outside, for the tests that send each of them: every
// program of the distribution handles all of these, removes what it was writing and ends
// with 128 + the signal.
#pragma once

#include <signal.h>

namespace testsupport {

inline constexpr int kTerminatingSignals[] = {SIGINT,  SIGQUIT, SIGTERM,   SIGHUP,
                                              SIGPIPE, SIGALRM, SIGUSR1,   SIGUSR2,
                                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// The signal a running child is asked to end with when its parent ends on `signal_number`:
// INT, HUP and TERM as they are, TERM for the others (which leave a core file, are often
// ignored or are timers and requests a program may use for its own ends).
inline int ChildEndSignal(int signal_number) {
  return signal_number == SIGINT || signal_number == SIGHUP ? signal_number : SIGTERM;
}

}  // namespace testsupport
