// The kind of failure a C library error number means, for both backends.
#pragma once

#include "platform/io_status.h"

namespace platform {

// The kind the program's messages tell apart for `error_number` (ENOENT, ENOSPC, ...);
// 0 is success and any number not told apart is kOther.
ResultKind KindOfErrorNumber(int error_number);

}  // namespace platform
