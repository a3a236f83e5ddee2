// The signal handlers of the payload stub: they only note the signal.
#include "tools/sfx/interruption.h"

#include <signal.h>

#include <initializer_list>

namespace sfx {
namespace {

// The one piece of state a signal handler may share with the program.
volatile sig_atomic_t g_pending_signal = 0;

void NoteSignal(int signal_number) {
  if (g_pending_signal == 0) g_pending_signal = signal_number;
}

}  // namespace

void CatchInterruptions() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    sigaction(signal_number, &action, nullptr);
  }
}

int PendingInterruption() { return g_pending_signal; }

}  // namespace sfx
