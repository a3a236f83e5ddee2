// The Windows backend's pure pieces, on every system: UTF-8 <-> UTF-16, command lines
// quoted for the C run-time's parser, and console key events as the PC's key codes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/command_line.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/utf16.h"
#include "termcodec/key_decoder.h"
#include "termcodec/keys.h"

#ifdef _WIN32
#include "platform/windows/dos_paths.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace {

using platform::windows::ConsoleKeyEvent;
namespace control = platform::windows::control;

TEST(WindowsUtf16, ConvertsBothWaysAndReplacesWhatIsInvalid) {
  struct Case {
    const char* what;
    std::string utf8;
    std::wstring utf16;
    bool valid;
  };
  // A byte that belongs to no valid sequence gives its own U+FFFD: E2 82, a euro sign without its
  // last byte, gives two, and F4 90 80 80 gives four. The surrogate pair is that of U+1D11E: 1D11E
  // - 10000 = D11E, whose upper bits, 34, are added to D800 and whose lower ten, 11E, to DC00.
  const Case cases[] = {
      {"ascii", "INSTALL.EXE", L"INSTALL.EXE", true},
      {"two bytes", "caf\xc3\xa9", {L'c', L'a', L'f', 0x00E9}, true},
      {"three bytes", "\xe2\x82\xac", {0x20AC}, true},
      {"beyond the plane: a surrogate pair", "\xf0\x9d\x84\x9e", {0xD834, 0xDD1E}, true},
      {"a real replacement character", "\xef\xbf\xbd", {0xFFFD}, true},
      {"a stray byte", "a\xffz", {L'a', 0xFFFD, L'z'}, false},
      {"overlong", "\xc0\xaf", {0xFFFD, 0xFFFD}, false},
      {"an encoded surrogate", "\xed\xa0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, false},
      {"cut short", "\xe2\x82", {0xFFFD, 0xFFFD}, false},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::windows::Wide(c.utf8), c.utf16);
    // Validity is asked for apart from the conversion, since U+FFFD in the result proves nothing:
    // EF BF BD is valid and converts to the same character as a stray FF.
    EXPECT_EQ(platform::windows::IsValidUtf8(c.utf8), c.valid);
    if (c.valid) {
      EXPECT_EQ(platform::windows::Narrow(c.utf16), c.utf8);
    }
  }
  // A lone surrogate from the system (a name no UTF-8 can hold) becomes U+FFFD.
  EXPECT_EQ(platform::windows::Narrow(std::wstring{L'a', 0xD800, L'b'}),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(platform::windows::Narrow(std::wstring{0xDC00}), "\xef\xbf\xbd");
}

// The C run-time's argument parser as documented, after the program name: the reference
// the quoting must survive.
std::vector<std::string> ParseArguments(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the end add no argument, as they are skipped before this check; an empty argument
    // has to be written as "".
    if (i == line.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      // The backslashes are counted before any is stored, since their meaning depends on whether a
      // quote follows the run.
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // Before a quote, two backslashes stand for one, and an odd one left over makes the quote
        // literal. Five and a quote give 5 / 2 = 2 backslashes and a quote character.
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes: a quote, quoting goes on
          ++i;
        } else {
          // A bare quote only switches the mode and does not end the argument, so a"b c"d is the
          // one argument ab cd.
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
}

TEST(WindowsCommandLine, QuotesEachArgumentSoThatItArrivesIntact) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{"SETUP.EXE", "C:\\GAMES"}, "SETUP.EXE C:\\GAMES"},
      {{"C:\\Program Files\\Set up.exe", "a b"}, "\"C:\\Program Files\\Set up.exe\" \"a b\""},
      {{"p", ""}, "p \"\""},
      {{"p", "say \"hi\""}, "p \"say \\\"hi\\\"\""},
      {{"p", "C:\\dir\\"}, "p C:\\dir\\"},
      {{"p", "C:\\my dir\\"}, "p \"C:\\my dir\\\\\""},
      {{"p", "a\\\\\"b"}, "p \"a\\\\\\\\\\\"b\""},
      {{"p", "a\\b c"}, "p \"a\\b c\""},
      {{"p", "tab\there"}, "p \"tab\there\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<std::string> line = platform::windows::QuotedCommandLine(c.args);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, c.line);
  }
  // Whatever an argument holds, the parser gives it back.
  const std::vector<std::string> nasty = {"SETUP.EXE",
                                          "",
                                          " ",
                                          "\"",
                                          "\\",
                                          "\\\\",
                                          "\\\"",
                                          "a\"b\"c",
                                          "end\\",
                                          "end\\\\",
                                          "two  spaces",
                                          "\"quoted\"",
                                          "C:\\Program Files (x86)\\",
                                          "tab\t",
                                          "x\\\\\\\"y"};
  const std::optional<std::string> line = platform::windows::QuotedCommandLine(nasty);
  ASSERT_TRUE(line.has_value());
  // The first blank ends the program name only because SETUP.EXE needs no quotes; a first element
  // with a blank in it would be cut in the middle.
  std::vector<std::string> parsed = ParseArguments(line->substr(line->find(' ')));
  EXPECT_EQ(parsed, std::vector<std::string>(nasty.begin() + 1, nasty.end()));
#ifdef _WIN32
  // And so does the system's own parser, the program name included.
  int count = 0;
  const std::wstring wide = platform::windows::Wide(*line);
  LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
  ASSERT_NE(argv, nullptr);
  std::vector<std::string> from_system;
  // Copied out before LocalFree, since the strings lie in the one block that it releases.
  for (int i = 0; i < count; ++i) from_system.push_back(platform::windows::Narrow(argv[i]));
  LocalFree(argv);
  EXPECT_EQ(from_system, nasty);
#endif
}

TEST(WindowsCommandLine, RefusesWhatNoCommandLineCarries) {
  using platform::windows::BatchCommandLine;
  using platform::windows::QuotedCommandLine;
  EXPECT_FALSE(QuotedCommandLine({}));
  EXPECT_FALSE(QuotedCommandLine({"a\"b.exe"}));
  // The length is given because a string built from the bare literal would stop at the zero byte
  // and hold only the a.
  EXPECT_FALSE(QuotedCommandLine({"p", std::string("a\0b", 3)}));
  // cmd.exe: every part in quotes inside the quoted whole, nothing it would expand.
  EXPECT_EQ(BatchCommandLine("C:\\Windows\\system32\\cmd.exe",
                             {"C:\\A B\\INSTALL.BAT", "C:\\GAMES & MORE", "(x86)"}),
            "C:\\Windows\\system32\\cmd.exe /d /v:off /s /c "
            "\"\"C:\\A B\\INSTALL.BAT\" \"C:\\GAMES & MORE\" \"(x86)\"\"");
  // cmd.exe expands percent signs even inside quotes, a quote would close the quoted part, and a
  // line break would end the command.
  for (const char* refused : {"100%", "say \"hi\"", "two\nlines", "cr\r"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(BatchCommandLine("cmd.exe", {"I.BAT", refused}));
  }
  EXPECT_TRUE(platform::windows::IsBatchFile("C:\\X\\INSTALL.Bat"));
  EXPECT_TRUE(platform::windows::IsBatchFile("setup.CMD"));
  EXPECT_FALSE(platform::windows::IsBatchFile("SETUP.EXE"));
  EXPECT_FALSE(platform::windows::IsBatchFile("bat"));
}

TEST(WindowsConsoleKeys, GiveThePcKeyCodesTheTerminalDecoderGives) {
  constexpr std::uint32_t kLeftCtrl = control::kLeftCtrl;
  // Windows reports AltGr as right Alt and left Ctrl together, so the pair must not be taken for
  // an Alt or Ctrl shortcut.
  constexpr std::uint32_t kAltGr = control::kRightAlt | control::kLeftCtrl;
  struct Case {
    const char* what;
    ConsoleKeyEvent event;
    // For an ASCII letter the high byte is a scan code and the low byte the character: 1E and 61
    // make 1E61. An empty value means that the event is no key, unlike 0000, which the euro sign
    // gets for having no code page 437 glyph.
    std::optional<int> key;
    const char* terminal;  // what a terminal sends for the same key, or null
  };
  // The scan code in the result follows the character, not the key pressed: the AZERTY a arrives
  // with 10 and still gives 1E61, as a terminal sends only the character. With left Alt alone the
  // character is dropped, so Alt+X is 2D00 although the event carries x, but AltGr keeps it.
  const Case cases[] = {
      {"F3", {0x72, 0x3D, 0, 0}, 0x3D00, "\x1bOR"},
      {"Shift+F3 is not F3", {0x72, 0x3D, 0, control::kShift}, 0x5600, "\x1b[1;2R"},
      {"Alt+F3", {0x72, 0x3D, 0, control::kLeftAlt}, 0x6A00, "\x1b[1;3R"},
      {"F11 gets the BIOS's code, not the keyboard's", {0x7A, 0x57, 0, 0}, 0x8500, "\x1b[23~"},
      {"Up, enhanced key", {0x26, 0x48, 0, 0x0100}, 0x4800, "\x1b[A"},
      {"Ctrl+Left", {0x25, 0x4B, 0, kLeftCtrl}, 0x7300, "\x1b[1;5D"},
      {"PgDn", {0x22, 0x51, 0, 0}, 0x5100, "\x1b[6~"},
      {"Delete", {0x2E, 0x53, 0, 0}, 0x5300, "\x1b[3~"},
      {"a", {0x41, 0x1E, u'a', 0}, 0x1E61, "a"},
      {"A", {0x41, 0x1E, u'A', control::kShift}, 0x1E41, "A"},
      {"a on a layout that moves it (AZERTY)", {0x41, 0x10, u'a', 0}, 0x1E61, "a"},
      {"Y and N by their characters", {0x59, 0x2C, u'y', 0}, 0x1579, "y"},
      {"Enter", {0x0D, 0x1C, u'\r', 0}, termcodec::kKeyEnter, "\r"},
      {"Enter as a line feed", {0x0D, 0x1C, u'\n', 0}, termcodec::kKeyEnter, "\n"},
      {"Esc", {0x1B, 0x01, 0x1B, 0}, termcodec::kKeyEsc, nullptr},
      {"Backspace", {0x08, 0x0E, 0x08, 0}, termcodec::kKeyBackspace, "\x7f"},
      {"Tab", {0x09, 0x0F, u'\t', 0}, termcodec::kKeyTab, "\t"},
      {"Shift+Tab", {0x09, 0x0F, u'\t', control::kShift}, 0x0F00, "\x1b[Z"},
      {"Ctrl+C", {0x43, 0x2E, 0x03, kLeftCtrl}, termcodec::kKeyFailed, "\x03"},
      {"Ctrl+Break", {0x03, 0x46, 0, kLeftCtrl}, termcodec::kKeyFailed, nullptr},
      {"Ctrl+A", {0x41, 0x1E, 0x01, kLeftCtrl}, 0x1E01, "\x01"},
      {"Alt+X types nothing", {0x58, 0x2D, u'x', control::kLeftAlt}, 0x2D00, nullptr},
      {"AltGr types its character", {0x51, 0x10, u'@', kAltGr}, 0x0340, "@"},
      {"a code page 437 letter", {0xDE, 0x28, u'\u00e9', 0}, 0x0082, "\xc3\xa9"},
      {"no code page 437 glyph", {0x45, 0x12, u'\u20ac', kAltGr}, 0x0000, "\xe2\x82\xac"},
      {"Shift alone", {0x10, 0x2A, 0, control::kShift}, std::nullopt, nullptr},
      {"the Windows key", {0x5B, 0x5B, 0, 0x0100}, std::nullopt, nullptr},
      {"second half of a surrogate pair", {0, 0, 0xDD1E, 0}, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::windows::KeyOfConsoleEvent(c.event), c.key);
    if (c.terminal != nullptr) {
      const termcodec::DecodedKey decoded = termcodec::DecodeKey(c.terminal, true);
      ASSERT_EQ(decoded.status, termcodec::DecodeStatus::kKey);
      // The same expected key as for the console event, which holds the two input paths together.
      // An empty one would fail here, so events that are no key list no terminal bytes.
      EXPECT_EQ(decoded.key, c.key);
    }
  }
}

#ifdef _WIN32
// DOS path components that Windows would open as something else than a file of that name.
TEST(WindowsDosPaths, TellDevicesStreamsAndDotRunsFromFileNames) {
  // The part before the first dot decides, without regard to case or to blanks at its end, so
  // con.txt and "Nul .dat" count as devices.
  for (const char* special : {"CON", "con.txt", "NUL", "Nul .dat", "PRN", "AUX", "COM1", "lpt9.x",
                              "CONOUT$", "FILE.TXT:secret", "...", "...."}) {
    SCOPED_TRACE(special);
    EXPECT_TRUE(platform::dos_paths::IsSpecialComponent(special));
  }
  // A device name must match as a whole, and the digit matters: COM0 and LPT10 are plain. One or
  // two dots are plain too, and only longer runs are special.
  for (const char* plain : {"CONFIG.SYS", "CONSOLE", "COM", "COM0", "LPT10", "AUXFILE.TXT", "..",
                            ".", "A.B", "README"}) {
    SCOPED_TRACE(plain);
    EXPECT_FALSE(platform::dos_paths::IsSpecialComponent(plain));
  }
}
#endif

}  // namespace
