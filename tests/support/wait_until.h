// Waiting for something a child does (a file that appears, a text in a file): the condition
// is looked at again after a short pause until it holds or the deadline passes.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// True once `condition` holds; false when the deadline passed first.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(20),
               std::chrono::microseconds pause = std::chrono::milliseconds(2));

}  // namespace testsupport
