// The ERROR dialog: level 1 shows the message and returns; level 2 or more shows it and
// ends the process through the exit routine with ExitStatus.
#pragma once

#include "console/console.h"

namespace report {

inline constexpr int kErrorTextLimit = 799;

// The status a fatal error ends the process with: 1 after start-up, set to a specific code
// just before a fatal data file or memory report.
extern int ExitStatus;
// The status the process ends with when it is left around the dialog on the screen (a
// window too small for the screen takes Esc, F3 and Ctrl+C as the way out): 0, or while a
// message is shown after which the program ends, the status it ends with then.
extern int PendingExitStatus;

// The program's one exit routine. The run flow installs it at start-up; until then (and
// in a module tested on its own) the process simply ends with the status.
using ExitRoutine = void (*)(int status);
void SetExitRoutine(ExitRoutine routine);
// Ends the process through the installed exit routine: a fatal report and a Yes to the
// exit question come here, so that no module below the run flow needs to know it.
[[noreturn]] void EndProgram(int status);

void ReportError(int level, const char* format, ...) CONSOLE_PRINTF(2, 3);
void AssertFailed(const char* source, int line, int level, const char* format, ...)
    CONSOLE_PRINTF(4, 5);
// Explains the system's error number of a failed program start, carried in the start's
// result; never ends the program.
void ReportSpawnError(int error_number);

}  // namespace report
