// The hook the shared screen code needs from each backend.
#pragma once

#include <string_view>

namespace platform {

// Writes the bytes as they are to the process's standard output (a terminal, a console,
// a pipe or a file), after flushing stdio so that the order holds; a failure is told on
// standard error. Each backend provides it with its own system call.
void WriteStandardOutputBytes(std::string_view text);

}  // namespace platform
