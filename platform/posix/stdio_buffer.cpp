// Standard output's buffer, chosen by the program itself (platform/stdio_file.h).
#include "platform/stdio_file.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void BufferStandardOutput() {
  static char buffer[BUFSIZ];
  const int mode = isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF;
  // Cannot fail: the stream is unused yet and the mode is one of the three.
  (void)std::setvbuf(stdout, buffer, mode, sizeof buffer);
}

}  // namespace platform
