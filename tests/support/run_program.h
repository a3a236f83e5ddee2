// Runs another program for a test or a benchmark and waits for it: its exit status and,
// when asked, what it wrote. A short form of Child (child_process.h) for the common case.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testsupport {

struct ProgramRun {
  int status = -1;      // exit status; -1 when the program did not start or did not exit
  std::string out;      // standard output (standard error too with kWithOutput)
  std::string err;      // standard error with kCapture
  std::string failure;  // why there is no exit status, for the caller's report
};

// Starts args[0] (looked for in PATH when it has no slash) with the arguments, never
// through a shell, and waits for it to end.
ProgramRun RunProgram(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace testsupport
