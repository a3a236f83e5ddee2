// The console's own consistency check: a report on standard output and one key.
#include <cstdio>

#include "console/console.h"
#include "platform/screen.h"

namespace console {

void ConsoleCheckFailed(const char* message, int line) {
  char report[kTextLimit + 1];
  std::snprintf(report, sizeof report, "%s\nF=%s, l=%d.", message ? message : "", "console", line);
  platform::StandardOutput(report);
  platform::ReadKeyCode();  // any key, the program goes on
}

}  // namespace console
