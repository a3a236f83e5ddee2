// Child programs: started with fork and execve from an argument vector (never a shell),
// found through the drive table or, for a bare name, in the directories of PATH only.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/dos_paths.h"
#include "platform/posix/error_status.h"
#include "platform/posix/terminating_signals.h"
#include "platform/posix/unique_fd.h"
#include "platform/screen.h"
#include "platform/terminal.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

bool IsRegularFile(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The error numbers the callers tell apart: a file that is there but cannot be run is
// "not executable" whatever the kernel's reason; a broken path is "not found".
int StartError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case ENOEXEC:
      return ENOEXEC;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ENOENT:
      return ENOENT;
    case EAGAIN:
    case ENOMEM:
      return ENOMEM;
    default:
      return error;
  }
}

// A bare name is looked for in each absolute PATH directory, exact name first, then
// ignoring case (DOS names such as FORMAT.COM). Empty and relative entries stand for the
// current directory and are skipped: a program planted there is never run.
bool SearchPath(const std::string& name, std::string& found) {
  const char* env = std::getenv("PATH");
  std::string search = (env != nullptr) ? env : kDefaultSearchPath;
  bool not_executable = false;
  std::size_t start = 0;
  while (start <= search.size()) {
    std::size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string dir = search.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;
    std::string entry = dos_paths::FindEntryIgnoreCase(dir, name);
    if (entry.empty()) continue;
    std::string candidate = (dir.back() == '/' ? dir : dir + "/") + entry;
    if (!IsRegularFile(candidate)) continue;
    if (::access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      return true;
    }
    not_executable = true;
  }
  errno = not_executable ? ENOEXEC : ENOENT;
  return false;
}

// The host file to run for a program name. A bare name goes through PATH; an absolute
// host path that exists is taken as it is; any other name is a DOS path.
bool LocateProgram(const std::string& name, std::string& host) {
  if (name.empty() || name.find('\0') != std::string::npos) {
    errno = ENOENT;
    return false;
  }
  if (name.find_first_of("\\/:") == std::string::npos) return SearchPath(name, host);
  struct stat st;
  if (name[0] == '/' && ::stat(name.c_str(), &st) == 0) {
    host = name;
    return true;
  }
  if (!ResolvePath(name, host)) {
    errno = ENOENT;
    return false;
  }
  return true;
}

std::vector<char*> ArgumentVector(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The host file to run for a command line and its argument vector (pointing into `args`);
// false with errno set when there is no program to run.
bool PrepareCommand(const std::vector<std::string>& args, std::string& path,
                    std::vector<char*>& argv) {
  if (args.empty()) {
    errno = ENOENT;
    return false;
  }
  if (!LocateProgram(args[0], path)) return false;
  argv = ArgumentVector(args);
  return true;
}

// An open descriptor numbered 3 or more, so that placing it on 0 or 1 in the child never
// overwrites the other one. Not open, with `error`, when the file cannot be opened.
UniqueFd OpenAboveStandard(const char* path, int flags, int& error) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  UniqueFd opened(fd);
  if (!opened.IsOpen() || fd > 2) {
    error = errno;
    return opened;
  }
  UniqueFd moved(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  error = errno;
  return moved;
}

struct Redirection {
  int input = -1;   // becomes standard input, or -1 to keep it
  int output = -1;  // becomes standard output and standard error, or -1 to keep them
};

// While waiting: with SIGCHLD ignored (a setting inherited from whoever started us) the
// child would be reaped behind waitpid's back. The keyboard's Ctrl+C and Ctrl+\ reach the
// child, which has the terminal in its own modes; the terminal's signal handling leaves
// them to it, so this program waits on, as system() does.
class StandardChildSignal {
 public:
  StandardChildSignal() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGCHLD, &standard, &old_child_);
  }
  ~StandardChildSignal() { ::sigaction(SIGCHLD, &old_child_, nullptr); }
  StandardChildSignal(const StandardChildSignal&) = delete;
  StandardChildSignal& operator=(const StandardChildSignal&) = delete;

 private:
  struct sigaction old_child_ {};
};

// This program is ending on a signal while the child runs: the child goes first, so that
// nothing writes on after the clean-up has removed the work files. It is asked to end with
// a signal every program takes as that request (terminating_signals::ForChild); one that
// does not end within the grace is killed.
void EndChild(pid_t child, int signal_number, int& status) {
  ::kill(child, terminating_signals::ForChild(signal_number));
  constexpr int kStepMilliseconds = 10;
  for (int waited = 0; waited < terminating_signals::kChildGraceMilliseconds;
       waited += kStepMilliseconds) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return;
    const timespec pause = {0, kStepMilliseconds * 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(child, SIGKILL);
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const std::string& path, char* const* argv,
                            const Redirection& redirection, int report_fd) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal_number : terminating_signals::kAll)
    ::sigaction(signal_number, &standard, nullptr);
  for (int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
    ::sigaction(signal_number, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int error = 0;
  if (redirection.input >= 0 && ::dup2(redirection.input, STDIN_FILENO) < 0) error = errno;
  if (error == 0 && redirection.output >= 0 && ::dup2(redirection.output, STDOUT_FILENO) < 0)
    error = errno;
  // Its messages go with its output: on the terminal they would land on the program's
  // screen, which is drawn over them only at the next change.
  if (error == 0 && redirection.output >= 0 && ::dup2(redirection.output, STDERR_FILENO) < 0)
    error = errno;
  if (error == 0) {
    ::execve(path.c_str(), argv, environ);
    error = errno;
  }
  // Tell the parent why; the pipe closes on a successful exec, so an empty read means
  // the program is running.
  while (::write(report_fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Starts the program and waits for it: the host file `program` when given, else the one
// args[0] names. -1 with `error` when it could not be started.
int Spawn(const std::vector<std::string>& args, const Redirection& redirection, int& error,
          const std::string* program = nullptr) {
  std::string path;
  std::vector<char*> argv;
  if (program != nullptr) {
    if (args.empty()) {
      error = ENOENT;
      return -1;
    }
    path = *program;
    argv = ArgumentVector(args);
  } else if (!PrepareCommand(args, path, argv)) {
    error = errno;
    return -1;
  }

  int report_ends[2];
  if (::pipe2(report_ends, O_CLOEXEC) != 0) {
    error = StartError(errno);
    return -1;
  }
  UniqueFd report_read(report_ends[0]);
  UniqueFd report_write(report_ends[1]);

  Device().Suspend(Screen());
  std::fflush(stdout);
  std::fflush(stderr);
  StandardChildSignal child_signal;

  pid_t child = ::fork();
  if (child < 0) {
    error = StartError(errno);
    Device().Resume();
    return -1;
  }
  if (child == 0) {
    report_read = UniqueFd();
    ExecChild(path, argv.data(), redirection, report_write.get());
  }
  report_write = UniqueFd();

  int start_error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &start_error, sizeof start_error);
  } while (got < 0 && errno == EINTR);
  report_read = UniqueFd();
  if (got != static_cast<ssize_t>(sizeof start_error)) start_error = 0;

  // A termination that came while the child started is seen before the wait, not only
  // when it interrupts one.
  int status = 0;
  pid_t waited;
  for (;;) {
    if (const int signal_number = PendingTermination(); signal_number != 0) {
      EndChild(child, signal_number, status);
      Device().Resume();
      PollTermination();
    }
    waited = ::waitpid(child, &status, 0);
    if (waited >= 0 || errno != EINTR) break;
    RedrawAfterContinue();
  }
  int wait_error = errno;

  Device().Resume();
  if (start_error != 0) {
    error = StartError(start_error);
    return -1;
  }
  if (waited < 0) {
    error = wait_error;
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  error = wait_error;
  return -1;
}

// A failed start (-1) tells its caller why.
int Reported(int result, int error, Result* failure) {
  if (result == -1 && failure != nullptr) *failure = ResultOfError(error);
  return result;
}

int SpawnRedirected(std::string_view input, std::string_view output,
                    const std::vector<std::string>& args, int& error,
                    const std::string* program = nullptr) {
  auto host_of = [](std::string_view name) {
    return dos_paths::EqualsIgnoreCase(name, "NUL") ? std::string("/dev/null") : std::string(name);
  };
  const UniqueFd in = OpenAboveStandard(host_of(input).c_str(), O_RDONLY, error);
  if (!in.IsOpen()) return -1;
  const UniqueFd out =
      OpenAboveStandard(host_of(output).c_str(), O_WRONLY | O_CREAT | O_TRUNC, error);
  if (!out.IsOpen()) return -1;
  // Our own handles 0 and 1 are never touched, so nothing needs restoring.
  Redirection redirection;
  redirection.input = in.get();
  redirection.output = out.get();
  return Spawn(args, redirection, error, program);
}

int Replace(const std::vector<std::string>& args, int& error) {
  std::string path;
  std::vector<char*> argv;
  if (!PrepareCommand(args, path, argv)) {
    error = errno;
    return -1;
  }
  // The new program and the shell after it get the terminal as it was before we started,
  // off the alternate screen.
  Device().Suspend(Screen());
  ReleaseTerminalForReplacement();
  std::fflush(stdout);
  std::fflush(stderr);
  ::execve(path.c_str(), argv.data(), environ);
  error = StartError(errno);
  Device().Resume();
  return -1;
}

}  // namespace

int RunChild(const std::vector<std::string>& args, Result* failure) {
  int error = 0;
  const int result = Spawn(args, Redirection{}, error);
  return Reported(result, error, failure);
}

int RunRedirected(std::string_view input, std::string_view output,
                  const std::vector<std::string>& args, Result* failure) {
  int error = 0;
  const int result = SpawnRedirected(input, output, args, error);
  return Reported(result, error, failure);
}

int RunRedirectedFile(const std::string& host_file, std::string_view input, std::string_view output,
                      const std::vector<std::string>& args, Result* failure) {
  int error = 0;
  const int result = SpawnRedirected(input, output, args, error, &host_file);
  return Reported(result, error, failure);
}

int ReplaceProgram(const std::vector<std::string>& args, Result* failure) {
  int error = 0;
  const int result = Replace(args, error);
  return Reported(result, error, failure);
}

}  // namespace platform
