// The side thread on POSIX threads: its processor through the affinity attributes, its
// signal mask inherited from the mask blocked around pthread_create.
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

// Attributes that keep the new thread off the caller's processor; false when the
// thread is better started without them (the plain attributes are then used).
bool ElsewhereAttributes(pthread_attr_t& attributes) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return false;
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &allowed)) return false;
  CPU_CLR(here, &allowed);
  if (CPU_COUNT(&allowed) == 0) return false;
  return pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed) == 0;
}

void* Trampoline(void* side_thread) {
  static_cast<const SideThread*>(side_thread)->RunForBackend();
  return nullptr;
}

int StartBlocked(pthread_t& thread, SideThread* call) {
  pthread_attr_t attributes;
  const bool have_attributes = pthread_attr_init(&attributes) == 0;
  const bool elsewhere = have_attributes && ElsewhereAttributes(attributes);
  sigset_t all, previous;
  sigfillset(&all);
  if (pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) {
    if (have_attributes) (void)pthread_attr_destroy(&attributes);
    return EAGAIN;
  }
  int error = pthread_create(&thread, elsewhere ? &attributes : nullptr, Trampoline, call);
  // Where the placement itself is refused (a processor taken away meanwhile), the
  // thread starts without it.
  if (error != 0 && elsewhere) error = pthread_create(&thread, nullptr, Trampoline, call);
  // Putting back the mask the call above returned cannot fail; nor can destroying
  // attributes that were made.
  (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (have_attributes) (void)pthread_attr_destroy(&attributes);
  return error;
}

}  // namespace

Result SideThread::Start(void (*run)(void*), void* argument) {
  if (started_) return ResultOfError(EBUSY);
  run_ = run;
  argument_ = argument;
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
