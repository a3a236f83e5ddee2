// The meaning of the POSIX error numbers that the program's messages tell apart.
#include "platform/posix/error_status.h"

#include <cerrno>
#include <cstring>

#include "platform/shared/error_kind.h"

namespace platform {

Result ResultOfError(int error_number, std::string message) {
  return Result{KindOfErrorNumber(error_number), error_number, std::move(message)};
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
