// What the builder's command line and the distribution program's own share, so that an
// option both take is read and refused alike: getopt_long over a copy of the arguments,
// the disk number of --disk, and the option named as the user wrote it.
#pragma once

#include <string>
#include <vector>

namespace unattended {

// The arguments as getopt_long wants them: mutable, null-terminated, with a program name
// in front. getopt_long's state is reset so that a second parse starts afresh.
class OptionArguments {
 public:
  OptionArguments(const std::string& program, const std::vector<std::string>& args);
  int count() const { return static_cast<int>(texts_.size()); }
  char** argv() { return argv_.data(); }
  // The operands getopt_long has moved behind the options.
  std::vector<std::string> Operands() const;
  // The option getopt_long just stopped at, as the user wrote it: "--name" (without
  // "=value"), or "-x" for a short option, also inside a group such as "-xo".
  std::string Shown() const;

 private:
  std::vector<std::string> texts_;
  std::vector<char*> argv_;
};

// The disk number of --disk: 1 to 15, digits only. False with the usage message in
// `error` otherwise.
[[nodiscard]] bool ParseDiskNumber(const std::string& text, int& number, std::string& error);

}  // namespace unattended
