// The side thread on POSIX threads: its processor set once it exists, by the caller and by
// the thread itself (no creation attribute for it: musl has no
// pthread_attr_setaffinity_np), its signal mask inherited from the mask blocked around
// pthread_create.
#include "platform/side_thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/error_status.h"

namespace platform {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t), "pthread_t fits the handle");

// The processor the calling thread runs on, -1 where that cannot be told.
int CurrentProcessor() {
  const int here = sched_getcpu();
  return here >= 0 && here < CPU_SETSIZE ? here : -1;
}

// The set of processors `thread` may use without `caller`'s; false where it is better left
// as it is (the set cannot be told, or holds the caller's processor alone).
bool ElsewhereSet(pthread_t thread, int caller, cpu_set_t& allowed) {
  if (caller < 0) return false;
  CPU_ZERO(&allowed);
  if (pthread_getaffinity_np(thread, sizeof allowed, &allowed) != 0) return false;
  if (!CPU_ISSET(caller, &allowed)) return false;
  CPU_CLR(caller, &allowed);
  return CPU_COUNT(&allowed) > 0;
}

// Moves `thread` off `caller`'s processor where the process may use another. A processor
// taken away meanwhile refuses the set: the thread then runs where it is.
void LeaveProcessor(pthread_t thread, int caller) {
  cpu_set_t allowed;
  if (ElsewhereSet(thread, caller, allowed)) {
    (void)pthread_setaffinity_np(thread, sizeof allowed, &allowed);
  }
}

void* Trampoline(void* side_thread) {
  const auto* thread = static_cast<const SideThread*>(side_thread);
  // Before its work, whether or not the caller's move below came first.
  LeaveProcessor(pthread_self(), thread->CallerProcessorForBackend());
  thread->RunForBackend();
  return nullptr;
}

int StartBlocked(pthread_t& thread, SideThread* call, SideThread::Signals signals) {
  sigset_t all, previous;
  sigfillset(&all);
  if (signals == SideThread::Signals::kOwnCalls) {
    // Raised for the thread whose write caused them, which takes them itself then.
    sigdelset(&all, SIGPIPE);
    sigdelset(&all, SIGXFSZ);
  }
  if (pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) return EAGAIN;
  const int error = pthread_create(&thread, nullptr, Trampoline, call);
  // At once from here too: a thread queued on the caller's processor would otherwise wait
  // there until the caller blocks or is preempted.
  if (error == 0) LeaveProcessor(thread, call->CallerProcessorForBackend());
  // Putting back the mask the call above returned cannot fail.
  (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

}  // namespace

Result SideThread::Start(void (*run)(void*), void* argument, Signals signals) {
  if (started_) return ResultOfError(EBUSY);
  run_ = run;
  argument_ = argument;
  caller_processor_ = CurrentProcessor();
  pthread_t thread{};
  if (const int error = StartBlocked(thread, this, signals); error != 0)
    return ResultOfError(error);
  std::memcpy(&handle_, &thread, sizeof thread);
  started_ = true;
  return {};
}

void SideThread::Join() {
  if (!started_) return;
  pthread_t thread{};
  std::memcpy(&thread, &handle_, sizeof thread);
  // Cannot fail: the thread was started here and is joined once.
  (void)pthread_join(thread, nullptr);
  started_ = false;
}

}  // namespace platform
