/*
 * Adds text to the string in memory or writes it to the stream; a short write or failed flush
 * clears good_, and no later success sets it again.
 */
#include "unattended/text_output.h"

namespace unattended {

TextOutput& TextOutput::operator<<(std::string_view text) {
  if (file_ == nullptr) {
    kept_ += text;
  } else if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    good_ = false;
  }
  return *this;
}

void TextOutput::Flush() {
  if (file_ != nullptr && std::fflush(file_) != 0) good_ = false;
}

TextOutput& StandardOutput() {
  static TextOutput out(stdout);
  return out;
}

TextOutput& StandardError() {
  static TextOutput err(stderr);
  return err;
}

}  // namespace unattended
