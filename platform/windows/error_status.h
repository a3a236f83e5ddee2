// Windows error codes -> Result, for the Windows backend's own files.
//
// The program's messages show the numbers of the DOS C library ("OPEN: errno=2"), which
// platform::Result keeps as its code on every system: the Windows errors the program
// tells apart are given those numbers (ERROR_FILE_NOT_FOUND is 2, ERROR_DISK_FULL 28, ...).
// Any other Windows error keeps its own code, above kWindowsCodeBase so that it never
// passes for one of those; SystemErrorText gives the system's text for both.
#pragma once

#include <cstdint>
#include <string>

#include "platform/io_status.h"

namespace platform::windows {

inline constexpr int kWindowsCodeBase = 0x10000;

// The result of a Windows error code; `message` empty gives the system's text for it.
Result ResultOfWindowsError(std::uint32_t error, std::string message = {});
// The same for GetLastError(), read first.
Result LastWindowsError(std::string message = {});
// The C library number of a Windows error, or kWindowsCodeBase + the error.
int CodeOfWindowsError(std::uint32_t error);
// FormatMessageW's text for a Windows error, without the line break at its end.
std::string WindowsErrorText(std::uint32_t error);
// The result of a C library number (ENOENT, EINVAL, ...), the system's text as the message.
Result ResultOfCode(int code, std::string message = {});

}  // namespace platform::windows
