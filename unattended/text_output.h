// Where the unattended commands write their data, progress and messages: an open C stream
// (standard output or standard error) or a text kept in memory. Not an iostream: the
// distribution program runs these commands too, and the C++ streams would bring their
// locale machinery into every distribution (about 600 KB of a static program).
#pragma once

#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>

namespace unattended {

class TextOutput {
 public:
  TextOutput() = default;  // kept in memory: str() gives it back
  explicit TextOutput(std::FILE* file) : file_(file) {}
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  TextOutput& operator<<(std::string_view text);
  TextOutput& operator<<(const char* text) { return *this << std::string_view(text); }
  TextOutput& operator<<(const std::string& text) { return *this << std::string_view(text); }
  TextOutput& operator<<(char c) { return *this << std::string_view(&c, 1); }
  template <std::integral T>
  requires(!std::same_as<T, char> && !std::same_as<T, bool>) TextOutput& operator<<(T value) {
    return *this << std::string_view(std::to_string(value));
  }

  // Sends what is written so far on its way: a progress line is seen as it happens.
  void Flush();
  // False once a write to the stream has failed (a closed standard output, a full disk).
  bool Good() const { return good_; }
  const std::string& str() const { return kept_; }

 private:
  std::FILE* file_ = nullptr;
  std::string kept_;
  bool good_ = true;
};

// The program's own standard output (its data) and standard error (its notes, progress
// and messages), for the command lines of the builder and of the distribution program.
TextOutput& StandardOutput();
TextOutput& StandardError();

}  // namespace unattended
