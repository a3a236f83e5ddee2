// CreateProcessW with a quoted command line and inheritable copies of the three handles.
#include "platform/windows/child_start.h"

#include <cerrno>
#include <climits>
#include <optional>

#include "platform/windows/command_line.h"
#include "platform/windows/error_status.h"
#include "platform/windows/utf16.h"

namespace platform::windows {
namespace {

// The C library numbers the callers tell apart: a file that is there but cannot be run
// is "not executable" whatever the system's reason; a broken path is "not found".
int StartError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_DIRECTORY:
    case ERROR_SHARING_VIOLATION:
      return ENOEXEC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
      return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
      return E2BIG;
    default:
      // Codes not listed above take the general mapping, so the switch holds only the cases where
      // starting a program needs its own answer.
      return CodeOfWindowsError(error);
  }
}

// cmd.exe from the system directory, never one that COMSPEC or the current directory
// would offer.
std::string SystemCommandInterpreter() {
  wchar_t directory[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  // The call returns 0 on failure and, when the buffer is too small, the size it needs; in both
  // cases the buffer holds no usable path, so the fixed one stands in.
  if (length == 0 || length >= MAX_PATH) return "C:\\Windows\\System32\\cmd.exe";
  return Narrow(std::wstring_view(directory, length)) + "\\cmd.exe";
}

// An inheritable copy of `handle` (or of the standard handle `which` when it is null).
UniqueHandle InheritableCopy(HANDLE handle, DWORD which) {
  if (handle == nullptr) handle = GetStdHandle(which);
  // GetStdHandle gives null when the process has no such handle and INVALID_HANDLE_VALUE on
  // failure. Either way the result is empty and the child gets no handle for that stream.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  HANDLE copy = nullptr;
  // The caller's handle keeps its own inheritance setting; only the copy is made inheritable
  // (TRUE), with the same access.
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return {};
  }
  return UniqueHandle(copy);
}

}  // namespace

UniqueHandle StartChild(const std::string& program, const std::vector<std::string>& args,
                        const ChildHandles& handles, const std::wstring& environment, int& error) {
  if (args.empty() || program.empty()) {
    error = ENOENT;
    return {};
  }
  std::string application = program;
  std::optional<std::string> line;
  if (IsBatchFile(program)) {
    application = SystemCommandInterpreter();
    std::vector<std::string> batch(args);
    // The interpreter has to be given the script itself, so the program's path replaces whatever
    // name the caller put in args[0].
    batch[0] = program;
    line = BatchCommandLine(application, batch);
  } else {
    line = QuotedCommandLine(args);
  }
  if (!line) {
    error = EINVAL;
    return {};
  }
  std::wstring command = Wide(*line);
  // Windows allows 32767 characters including the closing null, so 32766 is the longest line that
  // passes.
  if (command.size() >= 32767) {
    error = E2BIG;
    return {};
  }
  // The three copies live until this function returns. By then the child has inherited its own,
  // and closing these keeps the parent from holding a pipe's end open.
  const UniqueHandle input = InheritableCopy(handles.input, STD_INPUT_HANDLE);
  const UniqueHandle output = InheritableCopy(handles.output, STD_OUTPUT_HANDLE);
  const UniqueHandle errors = InheritableCopy(handles.error, STD_ERROR_HANDLE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = errors.get();
  PROCESS_INFORMATION started{};
  const std::wstring wide_application = Wide(application);
  // The application is named explicitly, so no search path is used. The command line must be a
  // writable buffer, since CreateProcessW may change it. An empty environment means the child
  // inherits this process's.
  const BOOL made =
      CreateProcessW(wide_application.c_str(), command.data(), nullptr, nullptr, TRUE,
                     environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                     environment.empty() ? nullptr : const_cast<wchar_t*>(environment.data()),
                     nullptr, &startup, &started);
  if (!made) {
    // Read before the return closes the handle copies, which could change the last error.
    error = StartError(GetLastError());
    return {};
  }
  // Closing the thread handle does not affect the child; the caller owns the process handle and
  // waits on that.
  CloseHandle(started.hThread);
  error = 0;
  return UniqueHandle(started.hProcess);
}

// Crash codes such as 0xC0000005 are above INT_MAX and would turn negative as an int, so they
// become 255; 3 stays 3.
int StatusOfExitCode(DWORD code) { return code <= INT_MAX ? static_cast<int>(code) : 255; }

// Writing creates the file or empties an existing one, while reading needs it to exist.
UniqueHandle InheritableFile(const std::string& path, bool write, int& error) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const bool null_device = path.size() == 3 && (path[0] == 'N' || path[0] == 'n') &&
                           (path[1] == 'U' || path[1] == 'u') && (path[2] == 'L' || path[2] == 'l');
  const std::wstring wide = null_device ? std::wstring(L"NUL") : Wide(path);
  const HANDLE file =
      CreateFileW(wide.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                  write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = CodeOfWindowsError(GetLastError());
    return {};
  }
  error = 0;
  return UniqueHandle(file);
}

}  // namespace platform::windows
