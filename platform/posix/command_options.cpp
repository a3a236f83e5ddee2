// The option reader's parser: glibc's getopt_long.
#include <getopt.h>

#include "platform/shared/option_parser.h"

namespace platform::option_parser {

void Restart() {
  opterr = 0;  // the messages are the caller's
  optind = 0;  // glibc: start afresh, the permuting state included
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

// glibc reports a value given to an option that takes none as an unknown option already.
bool MissingValueMeansUnknown(const char*) { return false; }

}  // namespace platform::option_parser
