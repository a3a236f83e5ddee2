// Quoting by the rules of the Microsoft C run-time's argument parser: 2n backslashes
// before a quote give n and end or start quoting, 2n + 1 give n and a literal quote,
// backslashes elsewhere are literal.
#include "platform/windows/command_line.h"

#include <string_view>

#include "bytes/ascii.h"

namespace platform::windows {
namespace {

bool NeedsQuotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

void AppendArgument(std::string& line, std::string_view arg) {
  if (!NeedsQuotes(arg)) {
    line += arg;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and the quote escaped; elsewhere as they are.
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  // Before the closing quote, backslashes are doubled so that it stays a closing quote.
  line.append(backslashes * 2, '\\');
  line += '"';
}

bool AppendProgramName(std::string& line, std::string_view name) {
  if (name.find_first_of(std::string_view("\"\0", 2)) != std::string_view::npos) return false;
  if (NeedsQuotes(name)) {
    line += '"';
    line += name;
    line += '"';
  } else {
    line += name;
  }
  return true;
}

}  // namespace

std::optional<std::string> QuotedCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  std::string line;
  if (!AppendProgramName(line, args[0])) return std::nullopt;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].find('\0') != std::string::npos) return std::nullopt;
    line += ' ';
    AppendArgument(line, args[i]);
  }
  return line;
}

std::optional<std::string> BatchCommandLine(const std::string& cmd_path,
                                            const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  std::string line;
  if (!AppendProgramName(line, cmd_path)) return std::nullopt;
  line += " /d /v:off /s /c \"";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].find_first_of(std::string_view("\"%\r\n\0", 5)) != std::string::npos) {
      return std::nullopt;
    }
    if (i > 0) line += ' ';
    // Inside quotes cmd.exe takes & | < > ( ) ^ as they are.
    line += '"';
    line += args[i];
    line += '"';
  }
  line += '"';
  return line;
}

bool IsBatchFile(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = bytes::AsciiLower(c);
  return tail == ".bat" || tail == ".cmd";
}

}  // namespace platform::windows
