// The time stamped on what the programs make (archive entries, diskette labels and
// directories, serial numbers): SOURCE_DATE_EPOCH when it is set, so that two builds of
// the same files give the same bytes, else the clock.
#pragma once

#include <ctime>
#include <optional>

namespace platform {

// SOURCE_DATE_EPOCH as seconds since 1970, or nothing when it is unset or not a whole
// number of seconds from 0 on.
std::optional<std::time_t> SourceDateEpoch();

// SourceDateEpoch() when set, else the current time.
std::time_t StampTime();

// A time stored in what the programs make: no later than SOURCE_DATE_EPOCH when that is
// set, as is otherwise.
std::time_t ClampToSourceDate(std::time_t when);

// The clock right now, to the nanosecond where the system tells it that finely.
struct ClockReading {
  std::time_t seconds = 0;
  long nanoseconds = 0;
};
ClockReading ClockNow();

// `when` in the local time zone; false when the system cannot convert it.
[[nodiscard]] bool LocalTime(std::time_t when, std::tm& local);

}  // namespace platform
