// The stub's second thread: every signal blocked in it, and kept off the processor its
// creator ran on whenever the process may use another one.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <vector>

#include "platform/side_thread.h"

namespace {

struct Seen {
  cpu_set_t allowed{};
  sigset_t blocked{};
};

void Look(void* seen) {
  auto* s = static_cast<Seen*>(seen);
  EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof s->allowed, &s->allowed), 0);
  EXPECT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &s->blocked), 0);
}

// The caller limited to `cpus`: what the thread it starts may run on and blocks.
Seen StartFrom(const std::vector<int>& cpus) {
  cpu_set_t before, limited;
  EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
  CPU_ZERO(&limited);
  for (const int cpu : cpus) CPU_SET(cpu, &limited);
  EXPECT_EQ(pthread_setaffinity_np(pthread_self(), sizeof limited, &limited), 0);
  Seen seen;
  platform::SideThread thread;
  EXPECT_TRUE(thread.Start(Look, &seen).Ok());
  thread.Join();
  EXPECT_EQ(pthread_setaffinity_np(pthread_self(), sizeof before, &before), 0);
  return seen;
}

std::vector<int> AllowedProcessors() {
  cpu_set_t allowed;
  std::vector<int> cpus;
  if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  return cpus;
}

TEST(SideThreadStartTest, TheThreadStartsOffTheCallersProcessorWithSignalsBlocked) {
  const std::vector<int> cpus = AllowedProcessors();
  ASSERT_FALSE(cpus.empty());
  struct Case {
    std::vector<int> caller;
    int thread_processors;  // how many the thread may use
  };
  std::vector<Case> cases = {{{cpus[0]}, 1}};  // the caller's only one: it is shared
  if (cpus.size() >= 2) cases.push_back({{cpus[0], cpus[1]}, 1});
  if (cpus.size() >= 3) cases.push_back({{cpus[0], cpus[1], cpus[2]}, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller.size());
    const Seen seen = StartFrom(c.caller);
    EXPECT_EQ(CPU_COUNT(&seen.allowed), c.thread_processors);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &seen.allowed)) {
        EXPECT_NE(std::find(c.caller.begin(), c.caller.end(), cpu), c.caller.end()) << cpu;
      }
    }
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) {
      EXPECT_EQ(sigismember(&seen.blocked, signal_number), 1) << signal_number;
    }
  }
}

}  // namespace
