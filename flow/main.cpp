// The distribution program: everything it does runs from quenby::Main; started with
// arguments, from its command line. Started under the name FORMAT.COM (by itself, when
// PATH holds no format command) it is the format command.
#include <string>
#include <vector>

#include "diskettes/diskettes.h"
#include "flow/quenby.h"
#include "format/format_main.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  if (argc > 0 && format::StartedAsFormatCommand(argv[0])) return format::FormatMain(argc, argv);
  const std::string program = platform::ProgramPath();
  diskettes::UseOwnFormatCommand(program);
  if (argc <= 1) return quenby::Main(program);
  return quenby::RunCommandLine(program, std::vector<std::string>(argv + 1, argv + argc));
}
