// Signal names from the C library's table.
#include <cstring>

#include "platform/termination.h"

namespace platform {

const char* SignalName(int signal_number) { return sigabbrev_np(signal_number); }

}  // namespace platform
