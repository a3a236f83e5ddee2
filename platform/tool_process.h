// Child programs for command-line tools (the builder): a host program run with extra
// environment settings, standard input from a file, standard output discarded and
// standard error kept, and the signals that end the tool recorded so that it can clean
// up before it ends. The distribution program itself uses RunChild (platform/dos.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

using EnvironmentSettings = std::vector<std::pair<std::string, std::string>>;

struct ToolChildRun {
  int status = -1;     // exit status, 128 + signal, or -1 when it did not start (errno kept)
  std::string errors;  // what it wrote on standard error
};

// Runs the host program `args[0]` (never through a shell, never looked up in PATH) with
// the current environment plus `settings`, standard input from `input` and standard output
// on /dev/null, and waits for it. A termination signal recorded meanwhile (see
// WatchTerminations) is passed on to the child.
[[nodiscard]] ToolChildRun RunToolChild(const std::vector<std::string>& args,
                                        const EnvironmentSettings& settings,
                                        const std::string& input = "/dev/null");

// From now on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE are recorded instead of ending
// the process at once: the tool checks TerminationSignal() between steps, removes what it
// made and ends with 128 + the signal.
void WatchTerminations();
// The recorded signal, 0 when none.
int TerminationSignal();

}  // namespace platform
