// The distribution program's own command line, read through the same helpers as the
// builder's. With no argument the program shows its screens; with options it works
// without screens or a terminal, for scripts, CI and emulators.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace unattended {

enum class ProgramCommand {
  kScreens,  // no action: the screens, with the drive table of any --drive
  kHelp,
  kVersion,
  kList,
  kCheck,
  kLicense,
  kExtract,
  kImages,
  kUsageError,
};

// The program's exit statuses on its command line.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusUsage = 2;  // also: the licence not accepted (no --accept)
inline constexpr int kStatusFull = 50;  // the destination is full

struct ProgramLine {
  ProgramCommand command = ProgramCommand::kUsageError;
  std::string error;                                 // kUsageError: what is wrong
  std::vector<std::pair<char, std::string>> drives;  // --drive X=PATH, letter upper case
  std::string directory;                             // --extract DIR, --images DIR
  std::string system_files;                          // --images: --system-files DIR
  int disk = 0;                                      // --extract: --disk N, 0 for every disk
  bool json = false;                                 // --list --json
  bool accept = false;
  bool overwrite = false;
  bool install = false;
  bool quiet = false;
};

// Parses the arguments after the program name.
ProgramLine ParseProgramLine(const std::vector<std::string>& args);

// The --help text, with the program's name in it.
std::string ProgramUsage(const std::string& name);

}  // namespace unattended
