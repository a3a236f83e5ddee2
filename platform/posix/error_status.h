// errno -> Result, for the POSIX backend's own files.
#pragma once

#include <string>

#include "platform/io_status.h"

namespace platform {

// The kind of failure an error number means, with the number and `message`.
Result ResultOfError(int error_number, std::string message = {});

}  // namespace platform
