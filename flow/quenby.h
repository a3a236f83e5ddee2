// The main module: the life of the process, from start-up to the one exit routine.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace quenby {

// The run flow; `program_path` is the host path of the program's own file.
int Main(const std::string& program_path);
// The program started with arguments: its command line (flow/command_line.cpp), without
// screens except for --drive alone, which runs Main with that drive table.
int RunCommandLine(const std::string& program_path, const std::vector<std::string>& args);
// The run itself on the console device already installed: data file, notice, agreement,
// the menu loop with the deliveries, and the exit routine. Never returns.
[[noreturn]] void RunFlow(const std::string& program_path);
void StartUp();
void LocateScreenMemory();
void RemoveTemporaryFiles();
[[noreturn]] void ExitProgram(int status);

}  // namespace quenby
