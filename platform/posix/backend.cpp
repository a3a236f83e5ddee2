// The POSIX console backend: the terminal on standard input and output.
#include "platform/backend.h"

#include "platform/terminal.h"

namespace platform {

bool StartConsoleBackend(std::string& error) { return StartTerminalConsole(error); }

std::string ProgramName(const std::string& program_path) {
  return program_path.substr(program_path.rfind('/') + 1);
}

}  // namespace platform
