// Standard output's bytes through write(2), for the shared screen code.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/io_status.h"
#include "platform/shared/standard_output.h"

namespace platform {

void WriteStandardOutputBytes(std::string_view text) {
  std::fflush(stdout);  // keep the order with anything written through stdio
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "quenby: cannot write to standard output: %s\n",
                   SystemErrorText(errno).c_str());
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace platform
