/*
 * Starts a child, waits for it and folds a failed start, a failed wait or a death by signal into
 * one failure text.
 */
#include "tests/support/run_program.h"

#include <utility>

namespace testsupport {

ProgramRun RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
  ProgramRun run;
  Child child = Child::Start(args, options);
  if (!child.Started()) {
    run.failure = child.Failure();
    return run;
  }
  ChildEnd end = child.Wait();
  // Output is moved over before the checks, so a failed run still carries it.
  run.out = std::move(end.out);
  run.err = std::move(end.err);
  if (!end.ended) {
    run.failure = args[0] + ": " + end.failure;
  } else if (!end.exited) {
    run.failure = args[0] + " did not exit normally (signal " + std::to_string(end.signal) + ")";
  } else {
    run.status = end.code;
  }
  return run;
}

}  // namespace testsupport
