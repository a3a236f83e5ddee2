// The description keys of the shipper's texts: how a licence file is paged, and every text
// measured against the window that shows it, at its limit and one past it, with the file,
// the line and the key named where it does not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/pack/description.h"

namespace {

using testsupport::TempDir;

constexpr const char kBase[] =
    "ExeName = \"abcd1234\"\n"  // 1
    "LangCode = \"US\"\n";      // 2

// Every line ends in a newline, the last one too, so Lines(10) is a text of exactly ten lines.
std::string Lines(int count, const std::string& stem = "line ") {
  std::string out;
  for (int i = 1; i <= count; ++i) out += stem + std::to_string(i) + "\n";
  return out;
}

class ShipperTextKeys : public testing::Test {
 protected:
  // Reads the description kBase + text; "" when accepted, else the error after "FILE:".
  std::string Read(const std::string& text) {
    const std::string path = dir_.WriteFile("dist.toml", kBase + text);
    std::string error;
    if (pack::ReadDescription(path, description_, error)) return "";
    // The path differs with the temporary folder, so it is checked here and cut off, and the
    // expected texts can start at the line number. This is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_EQ(error.rfind(path + ":", 0), 0u) << error;
    return error.substr(path.size() + 1);
  }
  TempDir dir_{"pack-texts"};
  pack::Description description_;
};

TEST_F(ShipperTextKeys, TheLicenceIsPagedAsTheAgreementPagesItsOwn) {
  // Ten lines fill a page; the empty line after them is no page's top line; a form feed
  // (alone on its line or inside one) ends a page early; CR LF, tabs and trailing empty
  // lines are what text files hold.
  dir_.WriteFile("LICENSE.TXT", "TITLE\r\n" + Lines(9) + "\n" + Lines(2, "more ") +
                                    "\f\nnext\tpage\nend\fof it\n\n\n");
  ASSERT_EQ(Read("LicenseFile = \"LICENSE.TXT\"\n"), "");
  // TITLE and nine lines make the ten of page one. The empty line is dropped, so "more 1" tops
  // page two, which the lone form feed ends after two lines. The tab after the four letters of
  // "next" runs to column 8, hence four spaces.
  const std::vector<std::string> pages = {
      "TITLE\nline 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9",
      "more 1\nmore 2", "next    page\nend", "of it"};
  EXPECT_EQ(description_.texts.license_pages, pages);
  EXPECT_FALSE(description_.texts.notice);
}

TEST_F(ShipperTextKeys, EveryTextIsReadIntoItsPlace) {
  dir_.WriteFile("NOTICE.TXT", "Copyright (C) 2026 Acme\n\nCopy it whole.\n");
  ASSERT_EQ(Read("NoticeFile = \"NOTICE.TXT\"\n"
                 "ClosingLine = \"Thank you for choosing Acme \u2502 Widgets.\"\n"
                 "TitleCopyright = \"(C) 2026 Acme\"\n"),
            "");
  EXPECT_EQ(description_.texts.notice, "Copyright (C) 2026 Acme\n\nCopy it whole.");
  // U+2502 takes three bytes in UTF-8 but is stored as the single code page 437 byte 0xB3.
  EXPECT_EQ(description_.texts.closing_line, "Thank you for choosing Acme \xB3 Widgets.");
  EXPECT_EQ(description_.texts.title_copyright, "(C) 2026 Acme");
  EXPECT_TRUE(description_.texts.license_pages.empty());

  // TOML drops a newline directly after the opening quotes, so the text starts at "Acme".
  ASSERT_EQ(Read("Notice = \"\"\"\nAcme\nSecond line\"\"\"\n"), "");
  EXPECT_EQ(description_.texts.notice, "Acme\nSecond line");
}

TEST_F(ShipperTextKeys, TextsThatDoNotFitTheirWindowsAreNamedWithFileLineAndKey) {
  const std::string x68(68, 'x'), x69(69, 'x');
  dir_.WriteFile("WIDE.TXT", "ok\n" + x69 + "\n");
  dir_.WriteFile("AT_WIDTH.TXT", "ok\n" + x68 + "\n");
  // 97 form feeds end 97 pages, and "last" stands on the 98th, the highest number accepted.
  dir_.WriteFile("PAGES98.TXT", std::string(97, '\f') + "last");
  dir_.WriteFile("PAGES99.TXT", Lines(981));
  dir_.WriteFile("EMPTY.TXT", "\n\n");
  // 0xEF opens a three-byte UTF-8 sequence, and the "v" after it cannot continue one.
  dir_.WriteFile("LATIN1.TXT", "ok\nna\xEFve\n");
  dir_.WriteFile("EURO.TXT", "10 \u20AC\n");
  dir_.WriteFile("CONTROL.TXT", "ok\nbell\x07\n");
  dir_.WriteFile("NOTICE10.TXT", Lines(10));
  dir_.WriteFile("NOTICE11.TXT", Lines(11));
  const std::string room = std::string(46, 'c');
  struct Case {
    const char* name;
    std::string text;      // after kBase, from line 3
    std::string expected;  // "" when accepted
  };
  const std::vector<Case> cases = {
      {"licence line at the width", "LicenseFile = \"AT_WIDTH.TXT\"\n", ""},
      {"licence line one past it", "LicenseFile = \"WIDE.TXT\"\n",
       "3: LicenseFile: WIDE.TXT:2: the line is 69 characters wide; at most 68 fit the "
       "agreement window"},
      {"98 pages", "LicenseFile = \"PAGES98.TXT\"\n", ""},
      {"99 pages", "LicenseFile = \"PAGES99.TXT\"\n",
       "3: LicenseFile: PAGES99.TXT:981: the licence makes 99 pages of 10 lines; at most 98 fit "
       "before the acceptance page"},
      {"no such file", "\n\nLicenseFile = \"NOPE.TXT\"\n",
       "5: LicenseFile: NOPE.TXT: no such file"},
      {"empty licence", "LicenseFile = \"EMPTY.TXT\"\n",
       "3: LicenseFile: EMPTY.TXT:1: the licence is empty"},
      {"not UTF-8", "LicenseFile = \"LATIN1.TXT\"\n",
       "3: LicenseFile: LATIN1.TXT:2: the text is not UTF-8"},
      {"no code page 437 form", "LicenseFile = \"EURO.TXT\"\n",
       "3: LicenseFile: EURO.TXT:1: the character U+20AC has no code page 437 form"},
      {"a control character", "LicenseFile = \"CONTROL.TXT\"\n",
       "3: LicenseFile: CONTROL.TXT:2: control characters"},
      {"notice of ten lines", "NoticeFile = \"NOTICE10.TXT\"\n", ""},
      {"notice of eleven", "NoticeFile = \"NOTICE11.TXT\"\n",
       "3: NoticeFile: NOTICE11.TXT:11: the notice has 11 lines; its window shows 10 (the "
       "heading and 9 under it)"},
      {"notice line one past the width", "Notice = \"" + x69 + "\"\n",
       "3: Notice: line 1 of the text: the line is 69 characters wide; at most 68 fit"},
      {"notice with a page break", "Notice = \"a\\fb\"\n",
       "3: Notice: line 1 of the text: a form feed (page break) has no place in this text"},
      {"both notices", "Notice = \"a\"\nNoticeFile = \"NOTICE10.TXT\"\n",
       "4: NoticeFile: give either Notice or NoticeFile, not both"},
      {"closing line at 80", "ClosingLine = \"" + std::string(80, 'c') + "\"\n", ""},
      {"closing line at 81", "ClosingLine = \"" + std::string(81, 'c') + "\"\n",
       "3: ClosingLine: the text is 81 characters long; at most 80 fit the terminal's line"},
      {"closing line of two lines", "ClosingLine = \"a\\nb\"\n", "3: ClosingLine: control"},
      {"empty closing line", "ClosingLine = \"\"\n", "3: ClosingLine: empty"},
      {"not a string", "ClosingLine = 3\n",
       "3: ClosingLine: a string is expected, found an integer"},
      {"title words at the room", "TitleCopyright = \"" + room + "\"\n", ""},
      {"title words one past it", "TitleCopyright = \"" + room + "c\"\n",
       "3: TitleCopyright: the text is 47 characters long; at most 46 fit the title bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = Read(c.text);
    // The empty string is a prefix of any error, so the prefix check below would pass on a
    // refusal; accepted cases need an exact comparison.
    if (c.expected.empty())
      EXPECT_EQ(error, "");
    else
      EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
  }
}

}  // namespace
