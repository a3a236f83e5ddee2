// The format command's program entry: FORMAT.COM's main, and the runtime's when it is
// started under the command's name.
#include <cstdio>
#include <string>
#include <vector>

#include "format/format_command.h"
#include "format/format_main.h"
#include "platform/backend.h"
#include "platform/tool_process.h"
#include "termcodec/shown_text.h"

namespace format {

bool StartedAsFormatCommand(std::string_view argv0) {
  // The last part of the path by the system's own rules ('\\' too on Windows).
  const std::string program = platform::ProgramName(std::string(argv0));
  const std::string_view name = program;
  if (name.size() != kFormatCommandName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kFormatCommandName[i]) return false;
  }
  return true;
}

int FormatMain(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  FormatCommand command;
  std::string error;
  if (!ParseFormatArguments(args, command, error)) {
    // The message quotes the argument it refuses, a label from a distribution among them.
    std::fprintf(stderr, "%s\n%s", termcodec::ShownText(error).c_str(), FormatUsage().c_str());
    return kExitFatal;
  }
  if (command.help) {
    std::fputs(FormatUsage().c_str(), stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? kExitOk : kExitFatal;
  }
  if (command.version) {
    std::fputs("FORMAT.COM (Dervanto) " DERVANTO_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? kExitOk : kExitFatal;
  }
  // Nothing is left to clean up between the formats: a terminating signal ends the command
  // at once, except during the write of an image (see RunFormat).
  platform::EndOnTerminations();
  const int status = RunFormat(command, stdin, stdout, stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}

}  // namespace format
