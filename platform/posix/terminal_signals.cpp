// Signals around the terminal. The handlers only set flags and write to a pipe; the work
// (the program's clean-up, a repaint) happens outside them, in PollTermination and the key
// read. Fatal signals are the exception: the process is about to die, so the handler puts
// the terminal back itself with async-signal-safe calls and re-raises the signal.
#include "platform/posix/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/terminal.h"
#include "platform/screen.h"
#include "platform/terminal_writer.h"

namespace platform {
namespace {

volatile sig_atomic_t g_termination_signal = 0;
volatile sig_atomic_t g_resized = 0;
int g_wake_pipe[2] = {-1, -1};

volatile sig_atomic_t g_restore_armed = 0;
int g_restore_fd = -1;
termios g_restore_modes{};

TerminationHandler g_termination_handler = nullptr;

struct sigaction g_saved_interrupt {};
struct sigaction g_saved_quit {};
bool g_interrupts_caught = false;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void Wake() {
  const int saved_errno = errno;
  if (g_wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_wake_pipe[1], &byte, 1);  // full pipe: already awake
  }
  errno = saved_errno;
}

void OnTermination(int signal_number) {
  g_termination_signal = signal_number;
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

void OnFatal(int signal_number) {
  if (g_restore_armed) {
    g_restore_armed = 0;
    [[maybe_unused]] const ssize_t n =
        write(g_restore_fd, kTerminalLeave.data(), kTerminalLeave.size());
    tcsetattr(g_restore_fd, TCSANOW, &g_restore_modes);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void OnInterrupt(int) {}

bool SetHandler(int signal_number, void (*handler)(int), int flags, std::string& error) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  if (sigaction(signal_number, &action, nullptr) != 0) {
    error = std::string("cannot install the handler of signal ") + std::to_string(signal_number) +
            ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

namespace terminal_signals {

bool Install(std::string& error) {
  if (g_wake_pipe[0] >= 0) return true;
  if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot create the signal pipe: ") + std::strerror(errno);
    return false;
  }
  // No SA_RESTART for the terminations: a wait for a child or a key must be interrupted.
  if (!SetHandler(SIGTERM, OnTermination, 0, error) ||
      !SetHandler(SIGHUP, OnTermination, 0, error) ||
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

void RaiseTermination(int signal_number) {
  if (g_termination_signal == 0) g_termination_signal = signal_number;
}

void ArmFatalRestore(int fd, const termios& modes) {
  g_restore_fd = fd;
  g_restore_modes = modes;
  g_restore_armed = 1;
}

void DisarmFatalRestore() { g_restore_armed = 0; }

void CatchInterrupts() {
  if (g_interrupts_caught) return;
  // A handler, not SIG_IGN: the child must get the default action back at exec.
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, &g_saved_interrupt) != 0) return;
  if (sigaction(SIGQUIT, &action, &g_saved_quit) != 0) {
    sigaction(SIGINT, &g_saved_interrupt, nullptr);
    return;
  }
  g_interrupts_caught = true;
}

void ReleaseInterrupts() {
  if (!g_interrupts_caught) return;
  sigaction(SIGINT, &g_saved_interrupt, nullptr);
  sigaction(SIGQUIT, &g_saved_quit, nullptr);
  g_interrupts_caught = false;
}

}  // namespace terminal_signals

void SetTerminationHandler(TerminationHandler handler) { g_termination_handler = handler; }

int PendingTermination() { return g_termination_signal; }

void PollTermination() {
  static bool running = false;  // the clean-up itself flushes and may wait
  const int signal_number = g_termination_signal;
  if (signal_number == 0 || running) return;
  g_termination_signal = 0;
  running = true;
  if (g_termination_handler != nullptr) g_termination_handler(signal_number);
  ExitProcess(128 + signal_number);
}

}  // namespace platform
