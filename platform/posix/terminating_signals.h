// The signals that end a program from outside, and how each is passed on to a child: the one
// list that the terminal's handlers, the child runners and the tools' handlers all use.
#pragma once

#include <csignal>

namespace platform::terminating_signals {

// Every signal whose default action ends the process and that comes from outside it (a
// user, a shell, a limit or a timer): none of the programs may die of one while it writes.
inline constexpr int kAll[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE,   SIGALRM,
                               SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// The signal a running child is asked to end with when this program ends on
// `signal_number`: INT and HUP as they are, since every program takes them as the request
// to end, and TERM for the others. QUIT, XCPU and XFSZ would leave a core file, PIPE is
// often ignored, and ALRM, VTALRM, PROF, USR1 and USR2 are timers and requests that a
// program may use for its own ends (a copy tool prints its progress on USR1).
inline int ForChild(int signal_number) {
  return signal_number == SIGINT || signal_number == SIGHUP ? signal_number : SIGTERM;
}

// How long a child asked to end has before it is killed.
inline constexpr int kChildGraceMilliseconds = 3000;

}  // namespace platform::terminating_signals
