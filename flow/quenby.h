// The main module: the life of the process, from start-up to the one exit routine.
#pragma once

#include <string>

#include "console/console.h"

namespace quenby {

// The run flow; `program_path` is the host path of the program's own file.
int Main(const std::string& program_path);
// The run itself on the console device already installed: data file, notice, agreement,
// the menu loop with the deliveries, and the exit routine. Never returns.
[[noreturn]] void RunFlow(const std::string& program_path);
void StartUp();
void LocateScreenMemory();
void RemoveTemporaryFiles();
[[noreturn]] void ExitProgram(int status);

}  // namespace quenby
