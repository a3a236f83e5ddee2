// The distribution program: everything it does runs from quenby::Main; started with
// arguments, from its command line.
#include <string>
#include <vector>

#include "flow/quenby.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  if (argc <= 1) return quenby::Main(platform::ProgramPath());
  return quenby::RunCommandLine(platform::ProgramPath(),
                                std::vector<std::string>(argv + 1, argv + argc));
}
