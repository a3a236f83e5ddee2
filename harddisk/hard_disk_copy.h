// The hard disk copy screen: the destination typed, checked, created, and every disk
// extracted into it.
#pragma once

#include <string>

namespace harddisk {

inline constexpr int kDeepPathLimit = 6;

// 1 after every disk was extracted below the path left in `path` (room for max_length
// characters and a terminator); 0 when the user left with Esc.
[[nodiscard]] int HardDiskCopy(char* path, int max_length);
[[nodiscard]] int ValidateDestination(std::string path);

}  // namespace harddisk
