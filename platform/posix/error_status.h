// errno -> Result, for the POSIX backend's own files.
#pragma once

#include <string>

#include "platform/io_status.h"

namespace platform {

// The kind of failure an error number means, with the number and `message`.
Result ResultOfError(int error_number, std::string message = {});

// The text of an error number, the same whichever C library the program is linked with
// (error_text.cpp); SystemErrorText (platform/io_status.h) gives the same.
std::string ErrorText(int code);

}  // namespace platform
