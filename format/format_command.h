// The format command: its command line and its dialogue with the user.
//
//   FORMAT.COM X: [/F:1.44] [/U] [/Q] [/S] [/V:"LABEL"]
//
// Answers come from standard input, one line each: ENTER when the diskette is in the
// drive, then Y or N to "Format another". The dialogue goes to standard output, as the
// PC's format command writes it (the distribution program sends it to the null device);
// standard error carries a message only when the command fails.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace format {

inline constexpr int kExitOk = 0;
inline constexpr int kExitAborted = 3;  // no answer to the first "press ENTER"
inline constexpr int kExitFatal = 4;    // bad command line, drive, image or system files

struct FormatCommand {
  char drive = 0;  // upper case
  bool unconditional = false;
  bool quick = false;       // rewrite only the system area
  bool system = false;      // copy the system files
  std::string label;        // upper case, at most 11 characters; empty for none
  std::string label_given;  // the label as given, when it had to be cut to 11 characters
  bool help = false;        // --help or /?: the usage, nothing formatted
  bool version = false;     // --version
};

// Parses the arguments after the program name. Empty arguments are skipped; switches are
// matched in any case. False with a message for the user.
[[nodiscard]] bool ParseFormatArguments(const std::vector<std::string>& args,
                                        FormatCommand& command, std::string& error);

// The command line's summary, for --help and after a usage error.
std::string FormatUsage();

// Runs the dialogue and the formats; returns the exit status. The dialogue goes to
// `messages`, the reason the command ends without formatting to `errors`.
[[nodiscard]] int RunFormat(const FormatCommand& command, std::FILE* answers, std::FILE* messages,
                            std::FILE* errors);

}  // namespace format
