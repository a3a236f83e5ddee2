// A command line's options, read as the usual Linux tools read them: short options that
// may be grouped ("-do", "-ofile"), long options ("--name", "--name=value", "--name value",
// or any unambiguous abbreviation of the name), options and operands in any order, and
// "--" ending the options.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One long option, "--name": whether it takes a value, and the code Next() gives for it.
struct LongOption {
  const char* name;
  bool takes_value;
  int code;
};

// What Next() gives besides the options' own codes (which are neither of the two).
inline constexpr int kOptionsEnd = -1;      // no option left: Operands() holds the rest
inline constexpr int kUnknownOption = '?';  // an option the tables do not hold
inline constexpr int kMissingValue = ':';   // an option that takes a value came last

// A reader over a copy of the arguments after the program name. Short options are
// written as in getopt: the letters, each followed by ':' when it takes a value ("hqo:");
// a short option's code is its letter. The reader works on the system's one option
// parser, so one reader at a time reads a command line; each starts afresh.
class CommandOptions {
 public:
  CommandOptions(const std::vector<std::string>& args, std::string short_options,
                 const std::vector<LongOption>& long_options);
  CommandOptions(const CommandOptions&) = delete;
  CommandOptions& operator=(const CommandOptions&) = delete;

  // The next option's code, kUnknownOption, kMissingValue, or kOptionsEnd.
  int Next();
  // The value of the option Next() just gave; empty for one without a value.
  const std::string& Value() const { return value_; }
  // The option Next() just gave as the user wrote it, for messages: "--name" without
  // "=value" (an abbreviation as written), or "-x" for a short option, also inside a group.
  const std::string& Shown() const { return shown_; }
  // The operands in their order, once Next() has given kOptionsEnd.
  std::vector<std::string> Operands() const;

 private:
  std::vector<std::string> texts_;  // a stand-in program name, then the arguments
  std::vector<char*> argv_;         // texts_ as the system's parser wants them
  std::string short_options_;       // with ':' in front: a missing value is kMissingValue
  std::vector<LongOption> long_options_;
  const char* group_ = nullptr;  // the short-option group Next() is inside, if any
  std::size_t group_at_ = 0;     // its next letter
  std::string value_;
  std::string shown_;
};

}  // namespace platform
