// Starting a child program on Windows, shared by the program's own children and the
// tools': the command line quoted by the Windows rules (batch files through cmd.exe), the
// standard handles given as inheritable copies, nothing else inherited on purpose.
#pragma once

#include <string>
#include <vector>

#include "platform/windows/unique_handle.h"

namespace platform::windows {

struct ChildHandles {
  HANDLE input = nullptr;   // null: this process's own
  HANDLE output = nullptr;  // null: this process's own
  HANDLE error = nullptr;   // null: this process's own
};

// Starts the host file `program` with `args` (args[0] the name it is started as) and
// `environment` (a UTF-16 block, or empty for this process's own). The process handle,
// or none with `error` set to the C library number of why (ENOENT, ENOEXEC, ENOMEM,
// E2BIG, EINVAL for an argument no command line can carry).
UniqueHandle StartChild(const std::string& program, const std::vector<std::string>& args,
                        const ChildHandles& handles, const std::wstring& environment, int& error);

// The child's exit code as the program's status: a code that does not fit a status
// (a Windows exception such as 0xC0000005) gives 255.
int StatusOfExitCode(DWORD code);

// A file opened so that a child inherits it: "NUL" (any case) is the null device.
UniqueHandle InheritableFile(const std::string& path, bool write, int& error);

}  // namespace platform::windows
