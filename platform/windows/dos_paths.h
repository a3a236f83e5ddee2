// The DOS path helpers, with the names Windows itself treats apart; this backend provides
// the current drive and the case-insensitive directory search.
#pragma once

#include <string_view>

#include "platform/shared/dos_paths.h"

namespace platform::dos_paths {

// Whether Windows would take the DOS path component for something other than a file
// of that name: a device (CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, any extension), an
// alternate data stream (a ':'), or a run of dots beyond "." and "..".
bool IsSpecialComponent(std::string_view component);

}  // namespace platform::dos_paths
