#include "platform/side_thread.h"

#include <sched.h>
#include <signal.h>

#include <cerrno>

namespace platform {
namespace {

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

}  // namespace

int StartSideThread(pthread_t& thread, void* (*run)(void*), void* argument) {
  pthread_attr_t attributes;
  const bool have_attributes = pthread_attr_init(&attributes) == 0;
  const bool elsewhere = have_attributes && ElsewhereAttributes(attributes);
  sigset_t all, previous;
  sigfillset(&all);
  if (pthread_sigmask(SIG_BLOCK, &all, &previous) != 0) {
    if (have_attributes) (void)pthread_attr_destroy(&attributes);
    return EAGAIN;
  }
  int error = pthread_create(&thread, elsewhere ? &attributes : nullptr, run, argument);
  // Where the placement itself is refused (a processor taken away meanwhile), the
  // thread starts without it.
  if (error != 0 && elsewhere) error = pthread_create(&thread, nullptr, run, argument);
  // Putting back the mask the call above returned cannot fail; nor can destroying
  // attributes that were made.
  (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (have_attributes) (void)pthread_attr_destroy(&attributes);
  return error;
}

}  // namespace platform
