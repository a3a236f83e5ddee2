// Runs another program for a test or a benchmark and waits for it: its exit status and,
// when asked, what it wrote. Uses no test framework, so that benchmarks can compile it in.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Where one of the program's output streams goes.
enum class Sink {
  kCapture,     // kept in memory and returned
  kWithOutput,  // standard error only: wherever standard output goes
  kDiscard,     // /dev/null
  kInherit,     // this process's own stream
};

struct RunOptions {
  std::string input = "/dev/null";  // standard input: this file; empty keeps our own
  Sink output = Sink::kCapture;
  Sink errors = Sink::kWithOutput;
};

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
