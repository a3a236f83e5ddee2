// SOURCE_DATE_EPOCH, read from the environment each time (the tests change it), and the
// clock and local time the stamps are made from.
#include "platform/stamp_time.h"

#include <time.h>

#include <cstdlib>

#include <string_view>
#include "platform/windows/win_api.h"

namespace platform {

// Supplies the times for stamps: SourceDateEpoch parses the environment's override, StampTime
// falls back from it to the clock, and ClampToSourceDate uses it as an upper limit. ClockNow and
// LocalTime do not consult the override.
std::optional<std::time_t> SourceDateEpoch() {
  const char* value = std::getenv("SOURCE_DATE_EPOCH");
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::time_t seconds = 0;
  for (const char c : std::string_view(value)) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tested before the multiplication, so a 64-bit time_t cannot overflow; the last digit may
    // still carry the result past this bound.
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
  // 100-nanosecond units since 1601.
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::uint64_t kTicksTo1970 = 116444736000000000ull;
  const std::uint64_t since_1970 = ticks > kTicksTo1970 ? ticks - kTicksTo1970 : 0;
  // Whole seconds, then the rest in nanoseconds: 15000000 ticks give 1 and 5000000 * 100 =
  // 500000000.
  return {static_cast<std::time_t>(since_1970 / 10000000),
          static_cast<long>(since_1970 % 10000000) * 100};
}

bool LocalTime(std::time_t when, std::tm& local) { return localtime_s(&local, &when) == 0; }

}  // namespace platform
