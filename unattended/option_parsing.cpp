/*
 * Reads a disk number by admitting only one or two digits, which atoi can neither misread nor
 * overflow.
 */
#include "unattended/option_parsing.h"

#include <cstdlib>

namespace unattended {

bool ParseDiskNumber(const std::string& text, int& number, std::string& error) {
  if (!text.empty() && text.size() <= 2 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    // Written before the range test, so "42" changes `number` although it is refused.
    number = std::atoi(text.c_str());
    if (number >= 1 && number <= 15) return true;
  }
  error = "--disk needs a disk number from 1 to 15, not \"" + text + "\"";
  return false;
}

}  // namespace unattended
