// The Windows console backend: the console the program was started in.
#include "platform/backend.h"

#include "platform/terminal.h"

namespace platform {

bool StartConsoleBackend(std::string& error) { return StartTerminalConsole(error); }

std::string ProgramName(const std::string& program_path) {
  return program_path.substr(program_path.find_last_of("/\\") + 1);
}

}  // namespace platform
