#include "platform/tool_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix/error_status.h"
#include "platform/posix/terminating_signals.h"
#include "platform/posix/unique_fd.h"

extern char** environ;

namespace platform {

namespace {

volatile std::sig_atomic_t recorded_signal = 0;

void Record(int signal_number) {
  if (recorded_signal == 0) recorded_signal = signal_number;
}

long long MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool ReadBack(int fd, std::string& text) {
  if (::lseek(fd, 0, SEEK_SET) < 0) return false;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

// The environment of this process with `settings` put in place of the same names.
std::vector<std::string> MergedEnvironment(const EnvironmentSettings& settings) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : settings)
      replaced = replaced || text.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) merged.push_back(text);
  }
  for (const auto& [name, value] : settings) merged.push_back(name + "=" + value);
  return merged;
}

// Why the child did not start or could not be waited for, with the system's text.
Result Failed(int error_number) { return ResultOfError(error_number, ErrorText(error_number)); }

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ToolChildRun RunToolChild(const std::vector<std::string>& args, const EnvironmentSettings& settings,
                          const std::string& input) {
  ToolChildRun run;
  if (args.empty() || args[0].empty() || args[0][0] != '/') {
    run.start = Failed(ENOENT);
    return run;
  }
  const UniqueFd capture_file(::memfd_create("tool-child-errors", MFD_CLOEXEC));
  const int capture = capture_file.get();
  if (capture < 0) {
    run.start = Failed(errno);
    return run;
  }
  std::vector<std::string> argument_texts(args);
  std::vector<std::string> environment_texts = MergedEnvironment(settings);
  std::vector<char*> argv = Pointers(argument_texts);
  std::vector<char*> envp = Pointers(environment_texts);

  // The watched signals and SIGCHLD stay blocked from before the start to the end of the
  // wait, and are taken with sigtimedwait: a termination that comes at any moment is
  // passed on to the child, none slips between a check and the wait.
  sigset_t watched, previous;
  sigemptyset(&watched);
  for (int s : terminating_signals::kAll) sigaddset(&watched, s);
  sigaddset(&watched, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &watched, &previous);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with the default actions and the signal mask this process had.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : terminating_signals::kAll) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &previous);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  int result = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  if (result == 0)
    result = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (result == 0) result = posix_spawn_file_actions_adddup2(&actions, capture, STDERR_FILENO);
  pid_t child = -1;
  if (result == 0)
    result = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    run.start = Failed(result);
    return run;
  }

  // A termination is passed on once, as a signal the child takes as the request to end;
  // a child that has not ended within the grace is killed, so none outlives this tool.
  int status = 0;
  long long kill_at = -1;  // the monotonic milliseconds when the grace ends, once passed on
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      run.start = Failed(errno);
      ::sigprocmask(SIG_SETMASK, &previous, nullptr);
      return run;
    }
    // Woken by the child's end, a termination, or now and then to look again.
    const timespec pause{0, 100 * 1000 * 1000};
    const int signal_number = ::sigtimedwait(&watched, nullptr, &pause);
    if (signal_number > 0 && signal_number != SIGCHLD) Record(signal_number);
    if (recorded_signal == 0) continue;
    if (kill_at < 0) {
      ::kill(child, terminating_signals::ForChild(recorded_signal));
      kill_at = MonotonicMilliseconds() + terminating_signals::kChildGraceMilliseconds;
    } else if (MonotonicMilliseconds() >= kill_at) {
      ::kill(child, SIGKILL);
    }
  }
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ReadBack(capture, run.errors);
  if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    run.status = 128 + WTERMSIG(status);
  return run;
}

void WatchTerminations() {
  struct sigaction action {};
  action.sa_handler = Record;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a child, or for input, returns, so the signal can be passed
  // on and the tool can look at it.
  for (int s : terminating_signals::kAll) ::sigaction(s, &action, nullptr);
}

int TerminationSignal() { return recorded_signal; }

namespace {

void EndNow(int signal_number) { ::_exit(128 + signal_number); }

sigset_t TerminatingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : terminating_signals::kAll) sigaddset(&set, s);
  return set;
}

}  // namespace

void EndOnTerminations() {
  struct sigaction action {};
  action.sa_handler = EndNow;
  sigemptyset(&action.sa_mask);
  for (int s : terminating_signals::kAll) ::sigaction(s, &action, nullptr);
}

TerminationHold::TerminationHold() {
  const sigset_t set = TerminatingSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

TerminationHold::~TerminationHold() {
  const sigset_t set = TerminatingSet();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace platform
