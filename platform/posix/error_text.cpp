// The C library's text for an error number.
#include "platform/error_text.h"

#include <cstring>

namespace platform {

std::string ErrorText(const IoStatus& status) { return std::strerror(status.code); }

}  // namespace platform
