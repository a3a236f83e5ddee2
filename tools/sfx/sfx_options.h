// The payload's command line: PAYLOAD [-d] [-o] DEST, PAYLOAD -l, PAYLOAD --help,
// PAYLOAD --version.
#pragma once

#include <string>
#include <vector>

namespace sfx {

struct SfxOptions {
  bool restore_directories = false;  // -d: keep the entries' directories
  bool overwrite = false;            // -o: replace existing files without asking
  bool list = false;                 // -l: list the contents, extract nothing
  bool help = false;                 // --help, -h
  bool version = false;              // --version
  std::string destination;           // DEST: a DOS path (X:\DIR) or a host path (/dir)
};

// Parses the arguments after the program name: single-letter options may be combined
// ("-do"), long options are --directories, --overwrite, --list, --help and --version;
// options may follow DEST, and "--" ends the options. False with a message for an
// unknown option, a missing or second destination, or a destination given with -l.
[[nodiscard]] bool ParseSfxOptions(const std::vector<std::string>& args, SfxOptions& options,
                                   std::string& error);

// The --help text: options and exit statuses.
std::string SfxUsage(const std::string& program);

}  // namespace sfx
