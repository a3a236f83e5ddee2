// Signals around the terminal. The handlers only set flags and write to a pipe; the work
// (the program's clean-up, a repaint) happens outside them, in PollTermination and the key
// read. Stops, continues and fatal signals are the exception: the terminal must be put back
// at that very moment, so their handlers do it themselves with async-signal-safe calls
// (write, tcsetattr, sigaction, raise).
#include "platform/posix/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/io_status.h"
#include "platform/posix/terminating_signals.h"
#include "platform/screen.h"
#include "platform/termination.h"
#include "termcodec/terminal_writer.h"

namespace platform {
namespace {

// Atomic: the stub's side threads read it, and a thread that takes a signal of its own
// writes (a broken pipe) may note it. Lock-free, so a handler may set it.
std::atomic<int> g_termination_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
int g_wake_pipe[2] = {-1, -1};

volatile sig_atomic_t g_restore_armed = 0;
volatile sig_atomic_t g_lent = 0;
// Set while the terminal is given back at a stop and not yet taken again: the job is
// stopped or in the background, and the terminal belongs to the shell and its jobs.
volatile sig_atomic_t g_left_at_stop = 0;
int g_restore_fd = -1;
termios g_saved_modes{};
termios g_raw_modes{};

TerminationHandler g_termination_handler = nullptr;

constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The first signal noted stays.
void NoteTermination(int signal_number) {
  int none = 0;
  g_termination_signal.compare_exchange_strong(none, signal_number);
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(g_restore_fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone
    }
  }
}

void Wake() {
  const int saved_errno = errno;
  if (g_wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_wake_pipe[1], &byte, 1);  // full pipe: already awake
  }
  errno = saved_errno;
}

// Whether this process may use the terminal now: a job in the background must leave it
// to the one in the foreground.
bool InForeground() { return tcgetpgrp(g_restore_fd) == getpgrp(); }

void OnTermination(int signal_number, siginfo_t* info, void*) {
  // The kernel sends these two for the keys typed at the terminal; while this program
  // has it, in raw mode, they never come, so they belong to a child that has it. From
  // outside (kill, sigqueue) they end the program like the others.
  if ((signal_number == SIGINT || signal_number == SIGQUIT) && info != nullptr &&
      info->si_code == SI_KERNEL) {
    return;
  }
  NoteTermination(signal_number);
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

// Back into the program's modes and screen after a stop, while this job has the terminal.
void Reenter() {
  if (!g_restore_armed || !InForeground()) return;
  tcsetattr(g_restore_fd, TCSADRAIN, g_lent ? &g_saved_modes : &g_raw_modes);
  WriteAll(termcodec::kTerminalEnter);
  if (g_lent) WriteAll(termcodec::kTerminalLend);
  g_left_at_stop = 0;
  g_continued = 1;
  Wake();
}

void OnContinue(int) {
  const int saved_errno = errno;
  Reenter();
  errno = saved_errno;
}

void OnStop(int signal_number) {
  const int saved_errno = errno;
  if (g_restore_armed && !g_left_at_stop && InForeground()) {
    WriteAll(termcodec::kTerminalLeave);
    tcsetattr(g_restore_fd, TCSADRAIN, &g_saved_modes);
    g_left_at_stop = 1;
  }
  // Stop with the default action; the handler comes back once the process runs again.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  struct sigaction ours {};
  sigaction(signal_number, &standard, &ours);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  g_continued = 0;
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);  // stopped here until SIGCONT
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal_number, &ours, nullptr);
  // A process group without a parent shell to continue it does not stop at all, and no
  // SIGCONT comes: the program's screen comes back all the same.
  if (!g_continued) Reenter();
  errno = saved_errno;
}

void OnFatal(int signal_number) {
  if (g_restore_armed) {
    g_restore_armed = 0;
    WriteAll(termcodec::kTerminalLeave);
    tcsetattr(g_restore_fd, TCSANOW, &g_saved_modes);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

bool SetAction(int signal_number, struct sigaction& action, std::string& error) {
  if (sigaction(signal_number, &action, nullptr) != 0) {
    error = std::string("cannot install the handler of signal ") + std::to_string(signal_number) +
            ": " + SystemErrorText(errno);
    return false;
  }
  return true;
}

bool AlreadyIgnored(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

bool SetHandler(int signal_number, void (*handler)(int), int flags, std::string& error) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return SetAction(signal_number, action, error);
}

}  // namespace

namespace terminal_signals {

bool Install(std::string& error) {
  if (g_wake_pipe[0] >= 0) return true;
  if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot create the signal pipe: ") + SystemErrorText(errno);
    return false;
  }
  // No SA_RESTART for the terminations: a wait for a child or a key must be interrupted.
  // The other terminations wait while one handler runs.
  struct sigaction termination {};
  termination.sa_sigaction = OnTermination;
  termination.sa_flags = SA_SIGINFO;
  sigemptyset(&termination.sa_mask);
  for (int signal_number : terminating_signals::kAll)
    sigaddset(&termination.sa_mask, signal_number);
  for (int signal_number : terminating_signals::kAll) {
    // A program started under nohup keeps SIGHUP ignored, as the user asked.
    if (signal_number == SIGHUP && AlreadyIgnored(signal_number)) continue;
    if (!SetAction(signal_number, termination, error)) return false;
  }
  // A stop and the continue after it do not overlap another stop. No SA_RESTART: the
  // continue is handled inside the stop's handler, and the wait it interrupted must see
  // it to draw the screen again.
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  stop.sa_flags = 0;
  sigemptyset(&stop.sa_mask);
  for (int signal_number : kStopSignals) sigaddset(&stop.sa_mask, signal_number);
  for (int signal_number : kStopSignals) {
    if (!SetAction(signal_number, stop, error)) return false;
  }
  // SIGCONT interrupts the waits, so that the screen is drawn again at once.
  if (!SetHandler(SIGCONT, OnContinue, 0, error) ||
      !SetHandler(SIGWINCH, OnResize, SA_RESTART, error)) {
    return false;
  }
  for (int signal_number : kFatalSignals) {
    if (!SetHandler(signal_number, OnFatal, SA_RESETHAND | SA_NODEFER, error)) return false;
  }
  return true;
}

int WakeFd() { return g_wake_pipe[0]; }

bool TakeResize() {
  char buffer[64];
  while (g_wake_pipe[0] >= 0 && read(g_wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
  const bool resized = g_resized != 0;
  g_resized = 0;
  return resized;
}

bool TakeContinued() {
  const bool continued = g_continued != 0;
  g_continued = 0;
  return continued;
}

void RaiseTermination(int signal_number) { NoteTermination(signal_number); }

void ArmRestore(int fd, const termios& saved, const termios& raw) {
  g_restore_armed = 0;
  g_restore_fd = fd;
  g_saved_modes = saved;
  g_raw_modes = raw;
  g_lent = 0;
  g_restore_armed = 1;
}

void DisarmRestore() { g_restore_armed = 0; }

bool LeftAtStop() { return g_left_at_stop != 0; }

void SetLent(bool lent) { g_lent = lent ? 1 : 0; }

}  // namespace terminal_signals

void SetTerminationHandler(TerminationHandler handler) { g_termination_handler = handler; }

int PendingTermination() { return g_termination_signal.load(); }

void PollTermination() {
  static bool running = false;  // the clean-up itself flushes and may wait
  const int signal_number = g_termination_signal.load();
  if (signal_number == 0 || running) return;
  running = true;
  if (g_termination_handler != nullptr) g_termination_handler(signal_number);
  ExitProcess(128 + signal_number);
}

}  // namespace platform
