// FORMAT.COM: formats the diskette of a floppy slot for 1.44 Mb.
#include <iostream>
#include <string>
#include <vector>

#include "platform/tool_process.h"
#include "termcodec/shown_text.h"
#include "tools/format/format_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  format::FormatCommand command;
  std::string error;
  if (!format::ParseFormatArguments(args, command, error)) {
    // The message quotes the argument it refuses, a label from a distribution among them.
    std::cerr << termcodec::ShownText(error) << "\n" << format::FormatUsage() << std::flush;
    return format::kExitFatal;
  }
  if (command.help) {
    std::cout << format::FormatUsage() << std::flush;
    return std::cout ? format::kExitOk : format::kExitFatal;
  }
  if (command.version) {
    std::cout << "FORMAT.COM (Dervanto) " << DERVANTO_VERSION << "\n" << std::flush;
    return std::cout ? format::kExitOk : format::kExitFatal;
  }
  // Nothing is left to clean up between the formats: a terminating signal ends the command
  // at once, except during the write of an image (see RunFormat).
  platform::EndOnTerminations();
  const int status = format::RunFormat(command, std::cin, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
