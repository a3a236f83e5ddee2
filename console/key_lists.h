// Inside the console: zero-terminated lists of scan codes, characters and hotkeys.
#pragma once

#include <cstdint>

namespace console::internal {

// True when `byte` is one of the list's bytes (the terminator never matches).
inline bool InList(const char* list, std::uint8_t byte) {
  if (list == nullptr || byte == 0) return false;
  for (; *list != '\0'; ++list) {
    if (static_cast<std::uint8_t>(*list) == byte) return true;
  }
  return false;
}

}  // namespace console::internal
