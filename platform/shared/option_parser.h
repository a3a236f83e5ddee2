// The system's option parser (getopt_long) as the command-line reader uses it: each backend
// hands over its C run-time's parser through these few calls, and the reader's own rules
// (groups, the words shown in messages, the operands) are written once over them.
#pragma once

#include <vector>

#include "platform/command_options.h"

namespace platform::option_parser {

// What one call of the system's parser gave: its code, the index of the long option it
// knew (-1 for none) and the option's value (nullptr for none).
struct Step {
  int code;
  int long_index;
  const char* value;
};

// Quiets the parser's own messages and makes its next call start afresh, the permuting
// state included.
void Restart();
// The index of the argument the parser reads next: 1 before its first call.
int NextIndex();
// One call of the parser over argv (argc words, then nullptr).
Step Read(int argc, char** argv, const char* short_options,
          const std::vector<LongOption>& long_options);
// Whether the parser's missing-value code for the long option `word` stands for an option
// the tables do not hold, where this system's parser reports the two alike.
bool MissingValueMeansUnknown(const char* word);

}  // namespace platform::option_parser
