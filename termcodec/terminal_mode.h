// How the program speaks to its terminal, decided once at start-up from the locale's
// character set and TERM. Pure: the terminal backend reads the locale and the
// environment and asks these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "termcodec/terminal_writer.h"

namespace termcodec {

// UTF-8 when the locale's character set is UTF-8, else ASCII with the DEC graphics set.
// `codeset` is the loaded locale's character set name; when the locale could not be
// loaded (a name the system has no data for, common in containers), the character set
// named in `locale_name` (the LC_ALL, LC_CTYPE or LANG value in force) decides.
TerminalCharset CharsetForLocale(bool locale_loaded, std::string_view codeset,
                                 std::string_view locale_name);

// Why the terminal named by TERM cannot show the program's screen, or nothing when it
// can. Only a terminal known to have no cursor addressing is refused (TERM=dumb); an
// unset or empty TERM, as many containers leave it, is taken for an ANSI terminal.
std::optional<std::string> UnusableTerminal(const char* term);

// Whether the terminal erases in the current background colour, which the writer's
// blank-run erases need. xterm and its descendants, the Linux console, tmux and PuTTY do;
// GNU screen (which sets STY, `sty` here) does not unless told to, so there the writer
// writes its blanks.
bool ErasesInCurrentColour(const char* term, const char* sty);

}  // namespace termcodec
