// The environment on Windows: the system's block (what children inherit and what the
// backend reads, in UTF-16) and the C run-time's copy (what getenv reads) both changed.
#include "platform/environment.h"

#include <stdlib.h>

#include "platform/windows/utf16.h"
#include "platform/windows/win_api.h"

namespace platform {

bool SetEnvironment(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  const std::wstring wide_name = windows::Wide(name);
  const std::wstring wide_value = windows::Wide(value);
  if (!SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str())) return false;
  // An empty value removes the variable from the C run-time's copy: it then reads as
  // unset there, as the drive table takes an empty setting anyway.
  return _wputenv_s(wide_name.c_str(), wide_value.c_str()) == 0;
}

}  // namespace platform
