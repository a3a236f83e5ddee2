/*
 * Accepts labels of 0 to 11 bytes without a forbidden character, and sets `reason` only on
 * refusal.
 */
#include "unattended/volume_label.h"

#include <cstring>

namespace unattended {

bool IsValidLabel(std::string_view label, std::string& reason) {
  if (label.size() > 11) {
    reason = "\"" + std::string(label) + "\" is " + std::to_string(label.size()) +
             " characters long, a volume label holds at most 11";
    return false;
  }
  for (char c : label) {
    // strchr also finds the list's terminator, hence the separate test for NUL.
    if (std::strchr("\"*+,./:;<=>?[\\]|", c) && c != '\0') {
      reason = std::string("a volume label cannot hold the character '") + c + "'";
      return false;
    }
  }
  return true;
}

}  // namespace unattended
