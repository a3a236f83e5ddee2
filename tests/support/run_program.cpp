// Child programs for tests and benchmarks. Captured streams go to anonymous memory files,
// read after the program ends: nothing to drain while it runs, nothing left on disk.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/unique_fd.h"

extern char** environ;

namespace testsupport {
namespace {

using platform::UniqueFd;

// Everything written to a capture file, from its start.
bool ReadBack(int fd, std::string& text, std::string& failure) {
  if (::lseek(fd, 0, SEEK_SET) < 0) {
    failure = std::string("cannot rewind the captured output: ") + std::strerror(errno);
    return false;
  }
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = std::string("cannot read the captured output: ") + std::strerror(errno);
      return false;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// Makes the child's descriptor `target` follow `sink`; `capture` is opened on demand.
bool Route(posix_spawn_file_actions_t& actions, int target, Sink sink, UniqueFd& capture,
           std::string& failure) {
  switch (sink) {
    case Sink::kInherit:
      return true;
    case Sink::kDiscard:
      return posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0) == 0;
    case Sink::kCapture:
    case Sink::kWithOutput:
      if (capture.get() < 0) {
        capture = UniqueFd(::memfd_create("captured-output", MFD_CLOEXEC));
        if (capture.get() < 0) {
          failure = std::string("cannot make a capture file: ") + std::strerror(errno);
          return false;
        }
      }
      return posix_spawn_file_actions_adddup2(&actions, capture.get(), target) == 0;
  }
  return false;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
  ProgramRun run;
  if (args.empty()) {
    run.failure = "no program to run";
    return run;
  }
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    run.failure = args[0] + ": cannot set up the start";
    return run;
  }
  UniqueFd out_file, err_file;
  bool routed =
      options.input.empty() || posix_spawn_file_actions_addopen(
                                   &actions, STDIN_FILENO, options.input.c_str(), O_RDONLY, 0) == 0;
  routed = routed && Route(actions, STDOUT_FILENO,
                           options.output == Sink::kWithOutput ? Sink::kCapture : options.output,
                           out_file, run.failure);
  if (routed && options.errors == Sink::kWithOutput) {
    // The same destination as standard output, so that the two keep their order.
    if (options.output == Sink::kCapture || options.output == Sink::kWithOutput) {
      routed = posix_spawn_file_actions_adddup2(&actions, out_file.get(), STDERR_FILENO) == 0;
    } else {
      routed = Route(actions, STDERR_FILENO, options.output, err_file, run.failure);
    }
  } else if (routed) {
    routed = Route(actions, STDERR_FILENO, options.errors, err_file, run.failure);
  }
  if (!routed) {
    posix_spawn_file_actions_destroy(&actions);
    if (run.failure.empty()) run.failure = args[0] + ": cannot set up its streams";
    return run;
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    run.failure = args[0] + ": cannot start: " + std::strerror(started);
    return run;
  }
  int wait_status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &wait_status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != pid || !WIFEXITED(wait_status)) {
    run.failure = args[0] + " did not exit normally";
    return run;
  }
  if (out_file.get() >= 0 && !ReadBack(out_file.get(), run.out, run.failure)) return run;
  if (err_file.get() >= 0 && options.errors == Sink::kCapture &&
      !ReadBack(err_file.get(), run.err, run.failure)) {
    return run;
  }
  run.status = WEXITSTATUS(wait_status);
  return run;
}

}  // namespace testsupport
