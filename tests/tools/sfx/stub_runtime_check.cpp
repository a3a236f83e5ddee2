// Built and linked as the payload stub is (tools/sfx/CMakeLists.txt, with musl or glibc),
// run by the test Sfx.StubRuntimeThreadsAndLocksAreReal: a static program whose thread
// functions were weak references, or a run-time stand-in gone wrong, would lock nothing
// and run nothing on a second thread while every single-threaded test still passed.
// Each check is one the stub's own code relies on: the side thread (platform/side_thread.h)
// runs beside the caller, std::mutex excludes, std::condition_variable waits and wakes,
// and a local static is initialised once.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/side_thread.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "stub runtime: %s\n", what);
    ++failures;
  }
}

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool side_ran = false;
  bool try_lock_refused = false;
  bool main_may_go = false;
  pthread_t side_id{};
  std::atomic<int> statics{0};
};

int InitialiseOnce(Shared& shared) {
  // A slow initialiser, so that the two threads meet in it when the guard is not real.
  static const int value = [&shared] {
    shared.statics.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    return 7;
  }();
  return value;
}

void Side(void* argument) {
  auto& shared = *static_cast<Shared*>(argument);
  shared.side_id = pthread_self();
  (void)InitialiseOnce(shared);
  // The main thread holds the mutex until it is told: a real lock refuses this.
  shared.try_lock_refused = !shared.mutex.try_lock();
  if (!shared.try_lock_refused) shared.mutex.unlock();
  std::unique_lock lock(shared.mutex);
  shared.side_ran = true;
  shared.main_may_go = true;
  shared.changed.notify_all();
}

}  // namespace

int main() {
  Shared shared;
  // A wait with nothing to wake it lasts its time, not zero.
  {
    std::unique_lock lock(shared.mutex);
    const auto start = std::chrono::steady_clock::now();
    const bool woken =
        shared.changed.wait_for(lock, std::chrono::milliseconds(30), [] { return false; });
    Check(!woken && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(30),
          "a condition variable's timed wait returned early");
  }

  platform::SideThread thread;
  std::unique_lock lock(shared.mutex);
  const platform::Result started = thread.Start(Side, &shared);
  Check(started.Ok(), "no side thread could be started");
  if (started.Ok()) {
    (void)InitialiseOnce(shared);
    // Held while the side thread tries it; then the side thread's notice is waited for.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Check(!shared.side_ran, "the side thread entered a locked mutex");
    const bool woken = shared.changed.wait_for(lock, std::chrono::seconds(10),
                                               [&shared] { return shared.main_may_go; });
    Check(woken, "the side thread's notice did not arrive");
    lock.unlock();
    thread.Join();
    Check(shared.try_lock_refused, "try_lock took a mutex another thread holds");
    Check(pthread_equal(shared.side_id, pthread_self()) == 0,
          "the side thread ran on the calling thread");
    Check(shared.statics.load() == 1, "a local static was initialised twice");
  }
  if (failures == 0) std::puts("stub runtime: threads, locks and waits are real");
  return failures == 0 ? 0 : 1;
}
