// The C library's text for an error number.
#include "platform/error_text.h"

#include <cerrno>
#include <cstring>

#include "platform/posix/error_status.h"

namespace platform {

std::string ErrorText(const IoStatus& status) { return std::strerror(status.code); }

IoStatus LastLibraryFailure() { return StatusOfError(errno); }

}  // namespace platform
