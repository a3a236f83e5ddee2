// The side thread on POSIX threads: its processor set by the thread itself as it starts
// (no creation attribute for it: musl has no pthread_attr_setaffinity_np), its signal
// mask inherited from the mask blocked around pthread_create.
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

// Run first on the new thread: it leaves `caller`'s processor where the process may use
// another, and stays wherever the system put it otherwise (the set cannot be told, or
// holds the caller's processor alone).
void LeaveProcessor(int caller) {
  if (caller < 0) return;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return;
  if (!CPU_ISSET(caller, &allowed)) return;
  CPU_CLR(caller, &allowed);
  if (CPU_COUNT(&allowed) == 0) return;
  // A processor taken away meanwhile refuses the set: the thread then runs where it is.
  (void)pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
}

void* Trampoline(void* side_thread) {
  const auto* thread = static_cast<const SideThread*>(side_thread);
  LeaveProcessor(thread->CallerProcessorForBackend());
  thread->RunForBackend();
  return nullptr;
}

int StartBlocked(pthread_t& thread, SideThread* call) {
  sigset_t all, previous;
  sigfillset(&all);
  if (pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) return EAGAIN;
  const int error = pthread_create(&thread, nullptr, Trampoline, call);
  // Putting back the mask the call above returned cannot fail.
  (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

}  // namespace

Result SideThread::Start(void (*run)(void*), void* argument) {
  if (started_) return ResultOfError(EBUSY);
  run_ = run;
  argument_ = argument;
  caller_processor_ = CurrentProcessor();
  pthread_t thread{};
  if (const int error = StartBlocked(thread, this); error != 0) return ResultOfError(error);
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
