// Standard output's bytes through WriteFile, for the shared screen code.
#include <cstdio>

#include "platform/shared/standard_output.h"
#include "platform/windows/error_status.h"
#include "platform/windows/win_api.h"

namespace platform {

// The bytes as they are, to whatever standard output is (a console, a pipe, a file).
void WriteStandardOutputBytes(std::string_view text) {
  std::fflush(stdout);  // keep the order with anything written through stdio
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = text.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(text.size());
    if (!WriteFile(out, text.data(), chunk, &written, nullptr) || written == 0) {
      std::fprintf(stderr, "quenby: cannot write to standard output: %s\n",
                   windows::WindowsErrorText(GetLastError()).c_str());
      return;
    }
    text.remove_prefix(written);
  }
}

}  // namespace platform
