// The console control handler runs on a thread of its own that the system starts for
// each event: it only records the event and wakes the main thread, which runs the
// program's clean-up outside it. For a close, log-off or shutdown the system ends the
// process as soon as the handler returns, so the handler waits instead, and the main
// thread ends the process through the clean-up first (within the few seconds the
// system gives).
#include "platform/windows/console_control.h"

#include <atomic>

#include "platform/screen.h"
#include "platform/termination.h"

namespace platform {
namespace {

std::atomic<int> g_termination{0};
std::atomic<int> g_interrupt_keys{0};
std::atomic<bool> g_lent{false};
HANDLE g_wake = nullptr;
TerminationHandler g_termination_handler = nullptr;

void Record(int number) {
  int none = 0;
  g_termination.compare_exchange_strong(none, number);
  if (g_wake != nullptr) SetEvent(g_wake);
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // While a child runs, the keyboard's Ctrl+C is the child's; this program waits on.
      if (!g_lent.load()) {
        g_interrupt_keys.fetch_add(1);
        if (g_wake != nullptr) SetEvent(g_wake);
      }
      return TRUE;
    case CTRL_CLOSE_EVENT:
      Record(windows::console_control::kHangUp);
      break;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      Record(windows::console_control::kTerminate);
      break;
    default:
      return FALSE;
  }
  // The main thread ends the process through the clean-up; returning would end it now.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

namespace windows::console_control {

bool Install() {
  static bool installed = false;
  if (installed) return true;
  g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_wake == nullptr || !SetConsoleCtrlHandler(OnControl, TRUE)) return false;
  installed = true;
  return true;
}

HANDLE WakeEvent() { return g_wake; }

int TakeInterruptKeys() { return g_interrupt_keys.exchange(0); }

void SetLent(bool lent) { g_lent.store(lent); }

void RaiseTermination(int number) { Record(number); }

}  // namespace windows::console_control

void SetTerminationHandler(TerminationHandler handler) { g_termination_handler = handler; }

int PendingTermination() { return g_termination.load(); }

void PollTermination() {
  static bool running = false;  // the clean-up itself flushes and may wait
  const int number = g_termination.load();
  if (number == 0 || running) return;
  running = true;
  if (g_termination_handler != nullptr) g_termination_handler(number);
  ExitProcess(128 + number);
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case 1:
      return "HUP";
    case 2:
      return "INT";
    case 3:
      return "QUIT";
    case 15:
      return "TERM";
    case 21:
      return "BREAK";
    default:
      return "?";
  }
}

}  // namespace platform
