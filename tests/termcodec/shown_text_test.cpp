// The one escape of controls in printed names: a table of byte sequences for UTF-8 output
// and for output of one byte a character, and the locale that decides between them.
#include "termcodec/shown_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testsupport::EnvScope;

// Both outputs escape the same controls but see them differently: UTF-8 output judges whole
// characters, the other judges single bytes. U+009B (C2 9B) is one control in UTF-8, so both bytes
// are escaped; byte by byte, C2 is a letter and stays, and 9B alone is escaped.
TEST(ShownText, EscapesC0DelAndC1ForEitherOutput) {
  // The texts are string_view and the literals carry the sv suffix, so a NUL inside a text counts
  // towards its length instead of ending it.
  struct Case {
    const char* what;
    std::string_view text;
    std::string_view utf8;   // shown in UTF-8 output
    std::string_view bytes;  // shown in output of one byte a character
  };
  using namespace std::string_view_literals;
  // Some literals are split because a hex escape takes in all hex digits that follow: "\x9b2JB" in
  // one piece would read 9b2 as a single value.
  const Case cases[] = {
      {"plain", "README.TXT"sv, "README.TXT"sv, "README.TXT"sv},
      {"empty", ""sv, ""sv, ""sv},
      {"escape sequence", "A\x1b[2JB"sv, "A\\x1b[2JB"sv, "A\\x1b[2JB"sv},
      {"NUL, tab, line break", "a\0b\tc\n"sv, "a\\x00b\\x09c\\x0a"sv, "a\\x00b\\x09c\\x0a"sv},
      {"DEL", "A\x7f"sv, "A\\x7f"sv, "A\\x7f"sv},
      {"space and tilde stay", " ~"sv, " ~"sv, " ~"sv},
      {"U+009B, the 8-bit CSI",
       "A\xc2\x9b"
       "2JB"sv,
       "A\\xc2\\x9b2JB"sv,
       "A\xc2\\x9b"
       "2JB"sv},
      {"U+0080 and U+009F", "\xc2\x80\xc2\x9f"sv, "\\xc2\\x80\\xc2\\x9f"sv, "\xc2\\x80\xc2\\x9f"sv},
      {"U+00A0 and e acute stay", "\xc2\xa0\xc3\xa9"sv, "\xc2\xa0\xc3\xa9"sv, "\xc2\xa0\xc3\xa9"sv},
      // A letter whose second byte is 0x80 to 0x9F: a character in UTF-8, a C1 byte in
      // output of one byte a character.
      {"A macron (U+0100)", "\xc4\x80"sv, "\xc4\x80"sv, "\xc4\\x80"sv},
      {"euro sign (U+20AC)", "\xe2\x82\xac"sv, "\xe2\x82\xac"sv, "\xe2\\x82\xac"sv},
      {"a character of four bytes", "\xf0\x9f\x98\x80"sv, "\xf0\x9f\x98\x80"sv,
       "\xf0\\x9f\\x98\\x80"sv},
      {"a lone CSI byte",
       "A\x9b"
       "2J"sv,
       "A\\x9b2J"sv, "A\\x9b2J"sv},
      {"a lone byte past C1", "A\xa0\xff"sv, "A\xa0\xff"sv, "A\xa0\xff"sv},
      {"a cut character, then C1", "\xe2\x82"sv, "\xe2\\x82"sv, "\xe2\\x82"sv},
      {"overlong C1", "\xc1\x9b"sv, "\xc1\\x9b"sv, "\xc1\\x9b"sv},
      {"code page 437 letters from a field", "\x80\x81\x9a"sv, "\\x80\\x81\\x9a"sv,
       "\\x80\\x81\\x9a"sv},
      {"an escape already shown", "A\\x1b"sv, "A\\x1b"sv, "A\\x1b"sv},
  };
  // Both outputs are checked for a row before the next one; the trace puts the row's name into a
  // failure message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(termcodec::ShownText(c.text, true), c.utf8);
    EXPECT_EQ(termcodec::ShownText(c.text, false), c.bytes);
  }
}

TEST(ShownText, ControlLengthsForJson) {
  using namespace std::string_view_literals;
  // The length is that of a control at the very start of the text, so a control after a letter
  // gives 0 and the caller has to step through the text.
  EXPECT_EQ(termcodec::Utf8ControlLength(""sv), 0u);
  EXPECT_EQ(termcodec::Utf8ControlLength("A\x1b"sv), 0u);
  EXPECT_EQ(termcodec::Utf8ControlLength("\x1b"
                                         "A"sv),
            1u);
  EXPECT_EQ(termcodec::Utf8ControlLength("\x7f"sv), 1u);
  // U+0085 is encoded as C2 85 and counts with both bytes; C2 A0 is the first character past C1
  // and gives 0.
  EXPECT_EQ(termcodec::Utf8ControlLength("\xc2\x85"sv), 2u);
  EXPECT_EQ(termcodec::Utf8ControlLength("\xc2\xa0"sv), 0u);
  EXPECT_EQ(termcodec::Utf8ControlLength("\xc4\x80"sv), 0u);
}

TEST(ShownText, TheLocaleDecidesWhetherOutputIsUtf8) {
  struct Case {
    std::optional<std::string> lc_all, lc_ctype, lang;
    bool utf8;
  };
  // LC_ALL goes before LC_CTYPE, and LC_CTYPE before LANG: "POSIX" in the first wins over two
  // UTF-8 names after it.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, false},
      {std::nullopt, std::nullopt, "C.UTF-8", true},
      {std::nullopt, std::nullopt, "en_US.utf8", true},
      {std::nullopt, std::nullopt, "de_DE.ISO-8859-1", false},
      {std::nullopt, "C", "C.UTF-8", false},
      {"POSIX", "C.UTF-8", "C.UTF-8", false},
      {"", "", "fr_FR.UTF-8@euro", true},
  };
  for (const Case& c : cases) {
    // The three scopes are named objects that live to the end of the loop body, so OutputIsUtf8 is
    // called while they are in force.
    EnvScope all("LC_ALL", c.lc_all), ctype("LC_CTYPE", c.lc_ctype), lang("LANG", c.lang);
    EXPECT_EQ(termcodec::OutputIsUtf8(), c.utf8)
        << c.lc_all.value_or("-") << " " << c.lc_ctype.value_or("-") << " " << c.lang.value_or("-");
  }
}

}  // namespace
