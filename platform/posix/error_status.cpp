// The meaning of the POSIX error numbers that the program's messages tell apart.
#include "platform/posix/error_status.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

ResultKind KindOfError(int error_number) {
  switch (error_number) {
    case 0:
      return ResultKind::kOk;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // larger than the file system takes a file
      return ResultKind::kFull;
    case ENOENT:
      return ResultKind::kNotFound;
    case EEXIST:
      return ResultKind::kExists;
    case EROFS:
      return ResultKind::kWriteProtected;
    case ENOMEDIUM:
    case ENXIO:
      return ResultKind::kNotReady;
    case EINTR:
      return ResultKind::kInterrupted;
    case EINVAL:
      return ResultKind::kInvalid;
    case ENOMEM:
      return ResultKind::kNoMemory;
    case ENOEXEC:
      return ResultKind::kNotExecutable;
    case ENOTDIR:
      return ResultKind::kNotDirectory;
    default:
      return ResultKind::kOther;
  }
}

}  // namespace

Result ResultOfError(int error_number, std::string message) {
  return Result{KindOfError(error_number), error_number, std::move(message)};
}

Result NotFoundResult() { return ResultOfError(ENOENT); }

Result LastLibraryFailure() {
  const int error_number = errno;
  Result result = ResultOfError(error_number, ErrorText(error_number));
  if (error_number == 0) result.kind = ResultKind::kOther;
  return result;
}

std::string SystemErrorText(int code) { return ErrorText(code); }

}  // namespace platform
