/*
 * Polls a condition until a deadline on the steady clock.
 */
#include "tests/support/wait_until.h"

#include <thread>

namespace testsupport {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
               std::chrono::microseconds pause) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  // Tested before the clock, so even a zero deadline checks the condition once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace testsupport
