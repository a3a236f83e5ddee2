// The main module: the life of the process, from start-up to the one exit routine.
#pragma once

#include <string>

#include "console/console.h"

namespace quenby {

inline constexpr const char* kProgramTitle = "Dervanto";
inline constexpr const char* kProgramVersion = "RB.00.47-2";
inline constexpr const char* kThankYou = "Thank you for using Brantor products.";

// The status a fatal error ends the process with: 1 after start-up, set to a specific code
// just before a fatal data file or memory report.
extern int ExitStatus;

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
