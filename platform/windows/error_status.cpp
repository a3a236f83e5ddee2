// The meaning of the Windows errors that the program's messages tell apart.
#include "platform/windows/error_status.h"

#include <cerrno>
#include <cstring>

#include "platform/shared/error_kind.h"
#include "platform/windows/utf16.h"
#include "platform/windows/win_api.h"

namespace platform::windows {

// Translates between Windows error numbers, C library numbers and the Result that callers receive.
// A Windows error is first reduced to a code by the switch here, and the kind in the Result is
// then worked out from that code. Errors outside the switch stay recoverable from their code, so
// SystemErrorText can later find their Windows text again.
int CodeOfWindowsError(std::uint32_t error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
      return ENXIO;
    case ERROR_OPERATION_ABORTED:
      return EINTR;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
      return ENOMEM;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_BAD_FORMAT:
      return ENOEXEC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    default:
      // Keeps the low 16 bits above the base: error 50 becomes 65536 + 50 = 65586, which
      // SystemErrorText turns back into 50.
      return kWindowsCodeBase + static_cast<int>(error & 0xFFFF);
  }
}

std::string WindowsErrorText(std::uint32_t error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address through the cast pointer, hence
  // the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed for placeholders
  // such as %1.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::string out = length > 0 ? Narrow(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a full stop and a line break, which would look wrong inside a
  // longer message.
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  // Reached when the system has no text for the number, or nothing was left after trimming.
  if (out.empty()) out = "Windows error " + std::to_string(error);
  return out;
}

Result ResultOfWindowsError(std::uint32_t error, std::string message) {
  const int code = CodeOfWindowsError(error);
  // The text comes from the original error, not from `code`, because several errors share one
  // code: a missing file and a bad network path both give ENOENT.
  if (message.empty() && error != 0) message = WindowsErrorText(error);
  return Result{KindOfErrorNumber(code), code, std::move(message)};
}

Result LastWindowsError(std::string message) {
  return ResultOfWindowsError(GetLastError(), std::move(message));
}

Result ResultOfCode(int code, std::string message) {
  if (message.empty() && code != 0) message = SystemErrorText(code);
  return Result{KindOfErrorNumber(code), code, std::move(message)};
}

}  // namespace platform::windows

namespace platform {

Result NotFoundResult() { return windows::ResultOfCode(ENOENT); }

Result LastLibraryFailure() {
  // The C run-time keeps the Windows error of a failed call beside errno: its text is
  // the more precise one.
  const int error_number = errno;
  Result result = windows::ResultOfCode(error_number);
  // A failure that left errno at 0 still gets a failure kind, though its code stays 0 and its
  // message empty.
  if (error_number == 0) result.kind = ResultKind::kOther;
  return result;
}

std::string SystemErrorText(int code) {
  // Codes from the base up came from CodeOfWindowsError's default case; smaller ones are C library
  // numbers for strerror.
  if (code >= windows::kWindowsCodeBase) {
    return windows::WindowsErrorText(static_cast<std::uint32_t>(code - windows::kWindowsCodeBase));
  }
  return std::strerror(code);
}

}  // namespace platform
