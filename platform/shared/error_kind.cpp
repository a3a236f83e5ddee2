// The kind of failure a C library error number means, for both backends.
#include "platform/shared/error_kind.h"

#include <cerrno>

namespace platform {

ResultKind KindOfErrorNumber(int error_number) {
  switch (error_number) {
    case 0:
      return ResultKind::kOk;
    case ENOSPC:
#ifdef EDQUOT  // not every C library has a quota error
    case EDQUOT:
#endif
    case EFBIG:  // larger than the file system takes a file
      return ResultKind::kFull;
    case ENOENT:
      return ResultKind::kNotFound;
    case EEXIST:
      return ResultKind::kExists;
    case EROFS:
      return ResultKind::kWriteProtected;
#ifdef ENOMEDIUM  // nor a number for a drive without its medium
    case ENOMEDIUM:
#endif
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

}  // namespace platform
