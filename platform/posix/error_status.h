// errno -> IoStatus, for the POSIX backend's own files.
#pragma once

#include "platform/io_status.h"

namespace platform {

IoStatus StatusOfError(int error_number);

}  // namespace platform
