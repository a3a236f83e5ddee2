// One way for every benchmark to state a figure: its ratio against the standard tool
// measured in the same run, the target, and whether the target is met. scripts/bench.sh
// reads the exit status: a benchmark whose target is missed ends with kTargetMissed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace bench {

// Exit status of a benchmark that ran but missed at least one of its targets (1 stays
// "the benchmark itself failed").
inline constexpr int kTargetMissed = 3;

// Which side of the target a good ratio lies on.
enum class Better { kLower, kHigher };

// Prints "target WHAT: ratio R (target <= T) met" (or "MISSED") on standard output and
// returns whether the target is met.
inline bool ReportTarget(std::string_view what, double ratio, Better better, double target) {
  const bool met = better == Better::kLower ? ratio <= target : ratio >= target;
  std::printf("target %.*s: ratio %.3f (target %s %.2f) %s\n", static_cast<int>(what.size()),
              what.data(), ratio, better == Better::kLower ? "<=" : ">=", target,
              met ? "met" : "MISSED");
  std::fflush(stdout);
  return met;
}

// Collects the outcome of several figures; Status() is main's return value.
class Targets {
 public:
  void Report(std::string_view what, double ratio, Better better, double target) {
    if (!ReportTarget(what, ratio, better, target)) missed_ = true;
  }
  int Status() const { return missed_ ? kTargetMissed : 0; }

 private:
  bool missed_ = false;
};

}  // namespace bench
