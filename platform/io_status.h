// What a failed system call means to the program, as an explicit result: the caller picks
// its message from the kind, never from the system's error variable. The system's own
// error number travels along for the messages that show it.
#pragma once

namespace platform {

enum class IoResult {
  kOk,
  kFull,      // no space left on the drive, or the user's quota is used up
  kNotFound,  // no such file, directory or drive
  kExists,    // the file or directory is already there
  kNoMemory,
  kNotExecutable,  // the file is not a program the system can start
  kInterrupted,    // a signal came before the call could do anything
  kNotDirectory,   // a part of the path is a file, not a directory
  kOther,
};

struct [[nodiscard]] IoStatus {
  IoResult result = IoResult::kOk;
  int code = 0;  // the system's error number; 0 while nothing failed
  bool Ok() const { return result == IoResult::kOk; }
};

// The status of a failure found before any system call was made (a missing program, a
// path that names no drive): "not found" with the system's own number for it.
IoStatus NotFoundStatus();

}  // namespace platform
