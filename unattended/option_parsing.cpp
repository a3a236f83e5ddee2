#include "unattended/option_parsing.h"

#include <getopt.h>

#include <cstdlib>

namespace unattended {

OptionArguments::OptionArguments(const std::string& program, const std::vector<std::string>& args)
    : texts_(1, program) {
  texts_.insert(texts_.end(), args.begin(), args.end());
  for (std::string& t : texts_) argv_.push_back(t.data());
  argv_.push_back(nullptr);
  opterr = 0;
  optind = 0;  // glibc: start afresh, the permuting state included
}

std::vector<std::string> OptionArguments::Operands() const {
  std::vector<std::string> operands;
  for (int i = optind; i < count(); ++i) operands.emplace_back(argv_[static_cast<std::size_t>(i)]);
  return operands;
}

std::string OptionArguments::Shown() const {
  const char* argument = optind > 0 ? argv_[static_cast<std::size_t>(optind - 1)] : nullptr;
  const std::string text = argument ? argument : "";
  if (text.rfind("--", 0) == 0) return text.substr(0, text.find('='));
  if (optopt > 0 && optopt < 128) return std::string("-") + static_cast<char>(optopt);
  return text;
}

bool ParseDiskNumber(const std::string& text, int& number, std::string& error) {
  if (!text.empty() && text.size() <= 2 &&
      text.find_first_not_of("0123456789") == std::string::npos) {
    number = std::atoi(text.c_str());
    if (number >= 1 && number <= 15) return true;
  }
  error = "--disk needs a disk number from 1 to 15, not \"" + text + "\"";
  return false;
}

}  // namespace unattended
