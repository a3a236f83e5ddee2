// ASCII letter case as the program compares names and answers: only a to z change, the
// same whatever the locale, every other byte (code page 437 letters included) stays.
#pragma once

#include <string>
#include <string_view>

namespace bytes {

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace bytes
