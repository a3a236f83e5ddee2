// The format command's program entry, shared by FORMAT.COM and the runtime: a
// distribution carries the same command and runs it when it is started under the
// command's name, so that it needs no FORMAT.COM of its own on PATH.
#pragma once

#include <string_view>

namespace format {

// The name the format command is started as: "FORMAT.COM", in any case.
inline constexpr std::string_view kFormatCommandName = "FORMAT.COM";

// Whether a program started as `argv0` (a path or a bare name) was started as the format
// command: its last component is the command's name, ignoring case.
[[nodiscard]] bool StartedAsFormatCommand(std::string_view argv0);

// The whole command: its command line, its dialogue on the standard streams, its
// statuses (kExitOk, kExitAborted, kExitFatal, 128 + a terminating signal).
[[nodiscard]] int FormatMain(int argc, char** argv);

}  // namespace format
