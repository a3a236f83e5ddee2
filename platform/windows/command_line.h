// A Windows command line from an argument vector: the inverse of the parsing that
// CommandLineToArgvW and the C run-time's start-up do, so that every argument (spaces,
// quotes, backslashes and all) reaches the child as it was given. Pure (no system
// header), so that it is tested on every system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::windows {

// The command line for `args` (args[0] the program's name). The program's name is parsed
// by other rules (quotes only, no escapes): a name with a quote in it, which no Windows
// file can have, gives nothing, as does an argument holding a NUL.
std::optional<std::string> QuotedCommandLine(const std::vector<std::string>& args);

// The command line for cmd.exe running the batch file `args[0]` with its arguments:
// "/d /v:off /s /c" and the whole line in quotes, every part quoted. cmd.exe expands %
// inside quotes and knows no escape for a quote there, so an argument holding '"', '%',
// a line break or a NUL cannot be passed intact: nothing then.
std::optional<std::string> BatchCommandLine(const std::string& cmd_path,
                                            const std::vector<std::string>& args);

// Whether a program's name ends in ".bat" or ".cmd" (any case): cmd.exe runs it.
bool IsBatchFile(const std::string& name);

}  // namespace platform::windows
