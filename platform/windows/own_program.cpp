// The program's own file through GetModuleFileNameW: the path Windows loaded it from,
// whatever the command line says. A running program's file cannot be replaced, so the
// path keeps naming it.
#include "platform/own_program.h"

#include <vector>

#include "platform/windows/utf16.h"
#include "platform/windows/win_api.h"

namespace platform {

std::string OwnProgramFile() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return windows::Narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string OwnProgramPath() { return OwnProgramFile(); }

}  // namespace platform
