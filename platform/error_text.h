// The system's own words for a failure, for the messages that show them after the
// program's: "cannot write: No space left on device".
#pragma once

#include <string>

#include "platform/io_status.h"

namespace platform {

// The system's description of `status.code`.
std::string ErrorText(const IoStatus& status);

// Why the C library's last failed call failed, for code on its standard streams (fopen,
// fread, fwrite), which give no reason of their own. Read it right after the failure.
IoStatus LastLibraryFailure();

}  // namespace platform
