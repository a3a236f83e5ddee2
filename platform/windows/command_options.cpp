// The option reader's parser: the C run-time's getopt_long (mingw-w64's, the BSD one):
// optind 0 starts it afresh there too, and it moves the operands behind the options as
// glibc's does.
#include <getopt.h>

#include <cstring>

#include "platform/shared/option_parser.h"

namespace platform::option_parser {

void Restart() {
  opterr = 0;  // the messages are the caller's
  optind = 0;  // start afresh, the permuting state included
}

int NextIndex() { return optind > 0 ? optind : 1; }

Step Read(int argc, char** argv, const char* short_options,
          const std::vector<LongOption>& long_options) {
  std::vector<option> table;
  for (const LongOption& o : long_options)
    table.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr, o.code});
  table.push_back({nullptr, 0, nullptr, 0});
  int index = -1;
  const int c = getopt_long(argc, argv, short_options, table.data(), &index);
  return {c, index, optarg};
}

// The BSD parser reports a value given to an option that takes none ("--flag=1") as a
// missing value; glibc's, whose codes the callers know, as an unknown option.
bool MissingValueMeansUnknown(const char* word) { return std::strchr(word, '=') != nullptr; }

}  // namespace platform::option_parser
