#include "platform/command_options.h"

#include <cstring>
#include <utility>

#include "platform/shared/option_parser.h"

namespace platform {

namespace {

// Whether `word` is an option word to getopt_long: "-" alone is an operand.
bool LooksLikeOption(const char* word) { return word[0] == '-' && word[1] != '\0'; }

}  // namespace

CommandOptions::CommandOptions(const std::vector<std::string>& args, std::string short_options,
                               const std::vector<LongOption>& long_options)
    : texts_(1, std::string()),
      short_options_(":" + std::move(short_options)),
      long_options_(long_options) {
  texts_.insert(texts_.end(), args.begin(), args.end());
  for (std::string& t : texts_) argv_.push_back(t.data());
  argv_.push_back(nullptr);
  option_parser::Restart();  // the messages are the caller's
}

int CommandOptions::Next() {
  const int argc = static_cast<int>(texts_.size());
  // The word getopt_long reads next: the group it is inside, or else the first option word
  // from the parser's index on (it passes the operands over, to move them behind the options).
  const bool in_group = group_ != nullptr;
  const char* word = group_;
  std::size_t at = group_at_;
  if (word == nullptr) {
    for (int i = option_parser::NextIndex(); i < argc && word == nullptr; ++i)
      if (LooksLikeOption(argv_[static_cast<std::size_t>(i)]))
        word = argv_[static_cast<std::size_t>(i)];
    at = 1;
  }
  const option_parser::Step step =
      option_parser::Read(argc, argv_.data(), short_options_.c_str(), long_options_);
  const int c = step.code;
  value_ = step.value ? step.value : "";
  shown_.clear();
  if (c == -1 || word == nullptr) {
    group_ = nullptr;
    return kOptionsEnd;
  }
  if (!in_group && word[1] == '-') {
    // A long option: getopt_long names the index of a known one only.
    shown_.assign(word, std::strcspn(word, "="));
    if (step.long_index >= 0) return c;
    if (c == ':' && option_parser::MissingValueMeansUnknown(word)) return kUnknownOption;
    return c == ':' ? kMissingValue : kUnknownOption;
  }
  const char letter = word[at];
  shown_ = std::string("-") + letter;
  const char* option_letter =
      letter != ':' ? std::strchr(short_options_.c_str() + 1, letter) : nullptr;
  const bool takes_value = option_letter != nullptr && option_letter[1] == ':';
  // A letter that takes a value ends its group: the rest of the word is the value.
  group_ = word[at + 1] != '\0' && !takes_value ? word : nullptr;
  group_at_ = at + 1;
  if (option_letter == nullptr) return kUnknownOption;
  return c == ':' ? kMissingValue : c;
}

std::vector<std::string> CommandOptions::Operands() const {
  std::vector<std::string> operands;
  for (int i = option_parser::NextIndex(); i < static_cast<int>(texts_.size()); ++i)
    operands.emplace_back(argv_[static_cast<std::size_t>(i)]);
  return operands;
}

}  // namespace platform
