// The start-up choice of the terminal's character set, and the terminals refused.
#include "termcodec/terminal_mode.h"

#include "bytes/ascii.h"

namespace termcodec {
namespace {

// "UTF-8", "utf8", "UTF8" alike: letters and digits only, lower case.
bool NamesUtf8(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z')
      folded += bytes::AsciiLower(c);
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      folded += c;
  }
  // The whole folded name must match: "UTF-8" folds to "utf8" and passes, "UTF-16" folds to
  // "utf16" and does not.
  return folded == "utf8";
}

}  // namespace

TerminalCharset CharsetForLocale(bool locale_loaded, std::string_view codeset,
                                 std::string_view locale_name) {
  // A loaded locale settles it by `codeset` alone; `locale_name` is then not looked at.
  if (locale_loaded)
    return NamesUtf8(codeset) ? TerminalCharset::kUtf8 : TerminalCharset::kDecGraphics;
  // language_TERRITORY.CODESET@modifier
  const std::size_t dot = locale_name.find('.');
  if (dot == std::string_view::npos) return TerminalCharset::kDecGraphics;
  // In "de_DE.UTF-8@euro" the dot is at 5 and the @ at 11, so 5 characters are taken. Without an
  // @, find gives npos and the huge count is cut to the end of the name.
  const std::string_view named = locale_name.substr(dot + 1, locale_name.find('@', dot) - dot - 1);
  return NamesUtf8(named) ? TerminalCharset::kUtf8 : TerminalCharset::kDecGraphics;
}

std::optional<std::string> UnusableTerminal(const char* term) {
  // Must come before the string_view, which cannot be built from a null pointer.
  if (term == nullptr) return std::nullopt;
  const std::string_view name = term;
  if (name == "dumb") {
    return "this terminal (TERM=dumb) cannot place the cursor; run the program in a "
           "full-screen terminal such as xterm";
  }
  return std::nullopt;
}

bool ErasesInCurrentColour(const char* term, const char* sty) {
  // Both signs are needed, as tmux can also run with a TERM such as "screen-256color".
  const bool gnu_screen = sty != nullptr && *sty != '\0' && term != nullptr &&
                          std::string_view(term).substr(0, 6) == "screen";
  return !gnu_screen;
}

}  // namespace termcodec
