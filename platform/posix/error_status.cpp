// The meaning of the POSIX error numbers that the program's messages tell apart.
#include "platform/posix/error_status.h"

#include <cerrno>

namespace platform {

IoStatus StatusOfError(int error_number) {
  IoStatus status;
  status.code = error_number;
  switch (error_number) {
    case 0:
      status.result = IoResult::kOk;
      break;
    case ENOSPC:
    case EDQUOT:
      status.result = IoResult::kFull;
      break;
    case ENOENT:
      status.result = IoResult::kNotFound;
      break;
    case EEXIST:
      status.result = IoResult::kExists;
      break;
    case ENOMEM:
      status.result = IoResult::kNoMemory;
      break;
    case ENOEXEC:
      status.result = IoResult::kNotExecutable;
      break;
    case EINTR:
      status.result = IoResult::kInterrupted;
      break;
    case ENOTDIR:
      status.result = IoResult::kNotDirectory;
      break;
    default:
      status.result = IoResult::kOther;
      break;
  }
  return status;
}

IoStatus NotFoundStatus() { return StatusOfError(ENOENT); }

}  // namespace platform
