// The ERROR dialog: level 1 shows the message and returns; level 2 or more shows it and
// ends the process through ExitProgram with ExitStatus.
#pragma once

#include "console/console.h"

namespace quenby {

inline constexpr int kErrorTextLimit = 799;

void ReportError(int level, const char* format, ...) CONSOLE_PRINTF(2, 3);
void AssertFailed(const char* source, int line, int level, const char* format, ...)
    CONSOLE_PRINTF(4, 5);
// Explains the errno left by a failed program start; never ends the program.
void ReportSpawnError();

}  // namespace quenby
