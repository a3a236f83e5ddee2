// The builder's command line: the build itself, or one of the commands init, inspect,
// verify, extract and images.
#pragma once

#include <string>
#include <vector>

namespace pack {

enum class Command {
  kBuild,
  kInit,
  kInspect,
  kVerify,
  kExtract,
  kImages,
  kPreview,
  kHelp,
  kVersion,
  kUsageError
};

struct CommandLine {
  Command command = Command::kUsageError;
  std::string topic;  // kHelp: the command whose help was asked for ("" for the build)
  std::string error;  // kUsageError: what is wrong
  std::string input;  // the description (build), the tree (init) or the distribution program
  std::string output;
  std::string runtime;       // build; empty: the default
  std::string stub;          // build; empty: the default
  std::string arch;          // build: x86_64 or aarch64; empty: this machine's
  std::string target;        // build: linux or windows; empty: linux
  std::string system_files;  // images
  std::string format;        // images; empty: the default
  bool json = false;         // inspect
  bool png = false;          // preview
  int disk = 0;              // extract: 0 for every disk
  bool quiet = false;        // no notes or progress, only errors
};

// Parses the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text of a command ("" for the build), as --help shows it.
std::string UsageText(const std::string& topic);

}  // namespace pack
