// The command-line reader: what each option gives, as the parsers of the programs use it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_options.h"

namespace {

// Long options without a letter get codes from 256 up, above every value an unsigned char can
// hold, so none can be mistaken for a short option's character code such as 'q'.
constexpr int kName = 256;
constexpr int kFlag = 257;

// Name, whether a value follows, and the code returned. "output" and "quiet" return the codes of
// their short letters, so one branch in a parser serves both spellings.
const std::vector<platform::LongOption> kLong = {
    {"output", true, 'o'},
    {"name", true, kName},
    {"flag", false, kFlag},
    {"quiet", false, 'q'},
};

// One option as Next() gave it: code, value, and the option as shown in messages.
struct Read {
  int code;
  std::string value;
  std::string shown;
  bool operator==(const Read&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints code, value
// and spelling instead of raw bytes.
void PrintTo(const Read& r, std::ostream* os) {
  *os << "{" << r.code << ", \"" << r.value << "\", \"" << r.shown << "\"}";
}

struct Case {
  const char* what;
  std::vector<std::string> args;
  std::vector<Read> reads;
  std::vector<std::string> operands;
};

constexpr int kUnknown = platform::kUnknownOption;
constexpr int kMissing = platform::kMissingValue;

TEST(CommandOptions, ReadsOptionsValuesAndOperands) {
  const std::vector<Case> cases = {
      {"short and long options", {"-q", "--flag"}, {{'q', "", "-q"}, {kFlag, "", "--flag"}}, {}},
      {"values, in every spelling",
       {"-o", "a", "-ob", "--output", "c", "--output=d", "--name="},
       {{'o', "a", "-o"},
        {'o', "b", "-o"},
        {'o', "c", "--output"},
        {'o', "d", "--output"},
        {kName, "", "--name"}},
       {}},
      {"a group, its last letter taking a value",
       {"-xqo", "v", "-qov"},
       {{'x', "", "-x"}, {'q', "", "-q"}, {'o', "v", "-o"}, {'q', "", "-q"}, {'o', "v", "-o"}},
       {}},
      {"an abbreviation, shown as written",
       {"--fl", "--out=x"},
       {{kFlag, "", "--fl"}, {'o', "x", "--out"}},
       {}},
      {"unknown options, also inside a group and after a value",
       {"--output=a", "-qz", "--bogus=1", "-zq", "--flag=1"},
       {{'o', "a", "--output"},
        {'q', "", "-q"},
        {kUnknown, "", "-z"},
        {kUnknown, "", "--bogus"},
        {kUnknown, "", "-z"},
        {'q', "", "-q"},
        {kUnknown, "", "--flag"}},
       {}},
      {"a missing short value", {"-q", "-o"}, {{'q', "", "-q"}, {kMissing, "", "-o"}}, {}},
      {"a missing short value in a group", {"-qo"}, {{'q', "", "-q"}, {kMissing, "", "-o"}}, {}},
      {"a missing long value", {"--name"}, {{kMissing, "", "--name"}}, {}},
      {"operands permuted behind the options",
       {"one", "-q", "two", "--name", "n", "-", "three"},
       {{'q', "", "-q"}, {kName, "n", "--name"}},
       {"one", "two", "-", "three"}},
      {"\"--\" ends the options", {"a", "--", "-q", "--flag"}, {}, {"a", "-q", "--flag"}},
      {"a value that looks like an option",
       {"-o", "-q", "--name", "--flag"},
       {{'o', "-q", "-o"}, {kName, "--flag", "--name"}},
       {}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the short string, x and q are plain flags and the colon gives o a value. So "-qov" reads
    // as q, then o with the rest of the group, "v"; in "-xqo" nothing is left after o, and the
    // next argument becomes its value.
    platform::CommandOptions options(c.args, "xqo:", kLong);
    std::vector<Read> reads;
    // Unknown options and missing values are recorded like the others, and reading goes on; only
    // the end code stops the loop. Operands are compared after that, because they may stand behind
    // the last option, as "three" does.
    for (int code; (code = options.Next()) != platform::kOptionsEnd;)
      reads.push_back({code, options.Value(), options.Shown()});
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(options.Operands(), c.operands);
  }
}

// The parsers run more than once in a process (the tests do): a reader left half-way
// through a group leaves nothing behind for the next one.
TEST(CommandOptions, EachReaderStartsAfresh) {
  {
    // Only the first x of the group is read, which leaves "qx" pending when this reader goes out
    // of scope. A position kept in static storage, as getopt keeps its own, would carry over into
    // the second reader.
    platform::CommandOptions first({"-xqx", "a"}, "xqo:", kLong);
    ASSERT_EQ(first.Next(), 'x');
  }
  platform::CommandOptions second({"b", "-q"}, "xqo:", kLong);
  EXPECT_EQ(second.Next(), 'q');
  EXPECT_EQ(second.Next(), platform::kOptionsEnd);
  EXPECT_EQ(second.Operands(), std::vector<std::string>{"b"});
}

}  // namespace
