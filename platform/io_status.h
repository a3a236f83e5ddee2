// The one result of every operation that can fail, from the platform up to the tools: the
// kind of failure (the cases the program tells apart), the system's own error number
// where the failure came from the system, and a message, with the file's name and the
// reason, where the caller shows one. The caller picks its reaction from the kind, never
// from the system's error variable: only the platform's backend reads that.
#pragma once

#include <string>
#include <utility>

namespace platform {

enum class ResultKind {
  kOk,
  kFull,            // no space left on the drive, or the user's quota is used up
  kNotFound,        // no such file, directory or drive
  kExists,          // the file or directory is already there
  kWriteProtected,  // the medium or the file system may not be written
  kNotReady,        // no medium in the drive, or the device does not answer
  kInterrupted,     // a terminating signal came first
  kInvalid,         // a name or a value the operation does not take (an invalid 8.3 name)
  kNoMemory,
  kNotExecutable,  // the file is not a program the system can start
  kNotDirectory,   // a part of the path is a file, not a directory
  kOther,
};

struct [[nodiscard]] Result {
  ResultKind kind = ResultKind::kOk;
  int code = 0;         // the system's error number; 0 when the system reported none
  std::string message;  // what to show, file name and reason; may be empty

  bool Ok() const { return kind == ResultKind::kOk; }
};

// A failure found by the program itself, not by a system call.
inline Result Failure(ResultKind kind, std::string message = {}) {
  return Result{kind, 0, std::move(message)};
}

// The result of a failure found before any system call was made (a missing program, a
// path that names no drive): "not found" with the system's own number for it.
Result NotFoundResult();

// The failure the last standard library call on a file left (std::fopen, std::fread,
// std::fwrite, std::fclose, a directory listing), with the system's text for it as the
// message; "other" without a number when the call left none.
Result LastLibraryFailure();

// The system's text for one of its error numbers ("No such file or directory").
std::string SystemErrorText(int code);

}  // namespace platform
