// Child programs for command-line tools (the builder): a host program run with extra
// environment settings, standard input from a file, standard output discarded and
// standard error kept, and the signals that end the tool recorded so that it can clean
// up before it ends. The distribution program itself uses RunChild (platform/dos.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/io_status.h"

namespace platform {

using EnvironmentSettings = std::vector<std::pair<std::string, std::string>>;

struct ToolChildRun {
  int status = -1;     // exit status, 128 + signal, or -1 when it did not start
  std::string errors;  // what it wrote on standard error
  Result start;        // with status -1: why, the system's text as the message
};

// Runs the host program `args[0]` (never through a shell, never looked up in PATH) with
// the current environment plus `settings`, standard input from `input` and standard output
// on /dev/null, and waits for it. A termination signal recorded meanwhile (see
// WatchTerminations) is passed on to the child.
[[nodiscard]] ToolChildRun RunToolChild(const std::vector<std::string>& args,
                                        const EnvironmentSettings& settings,
                                        const std::string& input = "/dev/null");

// From now on the terminating signals (INT, QUIT, TERM, HUP, PIPE, ALRM, USR1, USR2, XCPU,
// XFSZ, VTALRM, PROF) are recorded instead of ending the process at once: the tool checks
// TerminationSignal() between steps, removes what it made and ends with 128 + the signal.
void WatchTerminations();
// The recorded signal, 0 when none.
int TerminationSignal();

// For a tool whose only unfinished work is a write it must not cut in half (the format
// command): from now on each terminating signal ends the process at once with 128 + the
// signal, without a core file, except while a TerminationHold lives.
void EndOnTerminations();

// Holds the terminating signals back while it lives; one that came meanwhile ends the
// process as its end lets it through.
class TerminationHold {
 public:
  TerminationHold();
  ~TerminationHold();
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;
};

}  // namespace platform
