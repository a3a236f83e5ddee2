// FORMAT.COM: formats the diskette of a floppy slot for 1.44 Mb.
#include <iostream>
#include <string>
#include <vector>

#include "tools/format/format_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  format::FormatCommand command;
  std::string error;
  if (!format::ParseFormatArguments(args, command, error)) {
    std::cerr << error << "\nUsage: FORMAT.COM X: [/F:1.44] [/U] [/Q] [/S] [/V:\"LABEL\"]\n";
    return format::kExitFatal;
  }
  const int status = format::RunFormat(command, std::cin, std::cerr);
  std::cerr.flush();
  return status;
}
