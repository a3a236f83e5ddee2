// A death test's errors matched as GoogleTest matches them on Linux, with a POSIX extended
// regular expression found anywhere in them, on every system: on Windows GoogleTest has
// only its simple expressions, which know no bracket expressions such as [0-9] or [^]].
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

namespace testsupport {

class ExtendedRegexMatcher : public ::testing::MatcherInterface<const std::string&> {
 public:
  explicit ExtendedRegexMatcher(std::string pattern)
      : text_(std::move(pattern)), pattern_(text_, std::regex::extended) {}
  bool MatchAndExplain(const std::string& errors,
                       ::testing::MatchResultListener* /*listener*/) const override {
    return std::regex_search(errors, pattern_);
  }
  void DescribeTo(std::ostream* os) const override { *os << "contains /" << text_ << "/"; }

 private:
  std::string text_;
  std::regex pattern_;
};

// For the third argument of EXPECT_EXIT and EXPECT_DEATH.
inline ::testing::Matcher<const std::string&> ContainsExtendedRegex(std::string pattern) {
  return ::testing::MakeMatcher(new ExtendedRegexMatcher(std::move(pattern)));
}

}  // namespace testsupport
