// SOURCE_DATE_EPOCH, read from the environment each time (the tests change it), and the
// clock and local time the stamps are made from.
#include "platform/stamp_time.h"

#include <time.h>

#include <cstdlib>
#include <string_view>

namespace platform {

std::optional<std::time_t> SourceDateEpoch() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::time_t seconds = 0;
  for (const char c : std::string_view(value)) {
    if (c < '0' || c > '9') return std::nullopt;
    if (seconds > (static_cast<std::time_t>(1) << 40)) return std::nullopt;  // past year 36000
    seconds = seconds * 10 + (c - '0');
  }
  return seconds;
}

std::time_t StampTime() {
  const std::optional<std::time_t> epoch = SourceDateEpoch();
  return epoch ? *epoch : std::time(nullptr);
}

std::time_t ClampToSourceDate(std::time_t when) {
  const std::optional<std::time_t> epoch = SourceDateEpoch();
  return epoch && when > *epoch ? *epoch : when;
}

ClockReading ClockNow() {
  timespec now{};
  // CLOCK_REALTIME is always there: the call cannot fail.
  (void)clock_gettime(CLOCK_REALTIME, &now);
  return {now.tv_sec, now.tv_nsec};
}

bool LocalTime(std::time_t when, std::tm& local) { return localtime_r(&when, &local) != nullptr; }

}  // namespace platform
