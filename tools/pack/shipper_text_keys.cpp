/*
 * Turns one key of the description into a field of ShipperTexts. ReadShipperText chooses the
 * reader by key: a notice or a licence goes through ToLines, which gives code page 437 lines that
 * remember where they came from, while the closing line and the title words go through ReadLine.
 * Lines are checked for width one by one first, so that the reason can name the line, and then the
 * assembled window is measured as a whole. The field in the caller's texts is set after the last
 * check, so a key that fails leaves it as it was.
 */
#include "tools/pack/shipper_text_keys.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "screens/vendor_texts.h"
#include "tools/pack/description.h"
#include "tools/pack/screen_fit.h"
#include "tools/pack/utf8_check.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTabStop = 8;

// A line of a text in code page 437, with where it came from.
struct SourceLine {
  // One byte is one character in code page 437, so the size of the text is its width on the
  // screen.
  std::string text;
  int line = 0;             // in its file, or in the key's text, from 1
  bool page_break = false;  // a form feed ends the page before this line
};

struct Source {
  std::string name;  // the file as given, or "line" for an inline text
  bool file = false;
  std::string Where(int line) const {
    return file ? name + ":" + std::to_string(line) + ": "
                : "line " + std::to_string(line) + " of the text: ";
  }
};

// Fills with blanks up to the next multiple of kTabStop: "ab", a tab and "c" become "ab", six
// blanks and "c".
std::string ExpandTabs(std::string_view line) {
  std::string out;
  for (const char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    // The blank comes before the test because a tab that already stands on a stop still moves on:
    // after eight characters it adds eight blanks, not none.
    do out += ' ';
    while (out.size() % kTabStop != 0);
  }
  return out;
}

// Splits the UTF-8 text into code page 437 lines: CR LF and LF end lines, tabs become
// blanks, a form feed starts a page (pages allowed) and trailing empty lines go.
bool ToLines(std::string_view utf8, const Source& source, bool pages, std::vector<SourceLine>& out,
             std::string& reason) {
  out.clear();
  int bad_line = 0;
  std::size_t bad_offset = 0;
  utf8 = WithoutByteOrderMark(utf8);
  if (!IsUtf8(utf8, bad_line, bad_offset)) {
    reason = source.Where(bad_line) + "the text is not UTF-8; save it as UTF-8";
    return false;
  }
  bool page_break = false;
  int number = 0;
  std::size_t at = 0;
  // The <= also takes what follows the last newline, even when that is nothing: "a" and a newline
  // give "a" and an empty line, which the loop at the end drops. An empty text ends the same way
  // with no lines at all, which the callers test for. After the last piece `at` is size + 1 and
  // the loop stops.
  while (at <= utf8.size()) {
    std::size_t end = utf8.find('\n', at);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view raw = utf8.substr(at, end - at);
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // A form feed anywhere in the line breaks the page there; a line that holds nothing
    // else is no line of the text.
    const bool form_feeds = raw.find('\f') != std::string_view::npos;
    // Takes the line apart at each form feed: "ab", a form feed and "cd" give two lines with the
    // same number, the second with page_break set.
    for (std::size_t ff; (ff = raw.find('\f')) != std::string_view::npos;) {
      if (!pages) {
        reason = source.Where(number) + "a form feed (page break) has no place in this text";
        return false;
      }
      // Nothing stands before a form feed that opens the line or follows another one, so no empty
      // line is made of it.
      if (ff > 0) {
        std::string bytes;
        if (!ToCodePage(ExpandTabs(raw.substr(0, ff)), bytes, reason)) {
          reason = source.Where(number) + reason;
          return false;
        }
        out.push_back({bytes, number, page_break});
      }
      // The break stays pending until a line is stored, so several form feeds in a row start one
      // page, and one alone on its line marks the line after it.
      page_break = true;
      raw.remove_prefix(ff + 1);
    }
    // A plain empty line is stored, since it is part of the layout. The empty rest after a form
    // feed is not, and leaves page_break set for the next line.
    if (!raw.empty() || !form_feeds) {
      std::string bytes;
      if (!ToCodePage(ExpandTabs(raw), bytes, reason)) {
        reason = source.Where(number) + reason;
        return false;
      }
      out.push_back({bytes, number, page_break});
      page_break = false;
    }
    at = end + 1;
  }
  while (!out.empty() && out.back().text.empty() && !out.back().page_break) out.pop_back();
  return true;
}

// Stops at the first line that is too wide. `window` completes the sentence "at most N fit ...".
bool CheckWidth(const std::vector<SourceLine>& lines, const Source& source, std::size_t widest,
                const char* window, std::string& reason) {
  for (const SourceLine& line : lines) {
    if (line.text.size() <= widest) continue;
    reason = source.Where(line.line) + "the line is " + std::to_string(line.text.size()) +
             " characters wide; at most " + std::to_string(widest) + " fit " + window;
    return false;
  }
  return true;
}

// `texts` changes only on success. The notice has a single window, so ToLines is told to refuse
// form feeds.
bool ReadNotice(std::string_view utf8, const Source& source, records::ShipperTexts& texts,
                std::string& reason) {
  std::vector<SourceLine> lines;
  if (!ToLines(utf8, source, false, lines, reason)) return false;
  if (lines.empty()) {
    reason = "the notice is empty; leave the key out for the program's own";
    return false;
  }
  // The first line of the notice is its heading, which kNoticeBodyLines does not count.
  const int most = records::kNoticeBodyLines + 1;
  if (static_cast<int>(lines.size()) > most) {
    // lines[most] is the first line too many; it exists because the size is above `most`.
    reason = source.Where(lines[static_cast<std::size_t>(most)].line) + "the notice has " +
             std::to_string(lines.size()) + " lines; its window shows " + std::to_string(most) +
             " (the heading and " + std::to_string(records::kNoticeBodyLines) + " under it)";
    return false;
  }
  if (!CheckWidth(lines, source, WidestWindowLine(), "the notice window", reason)) return false;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i].text;
  // The window text is built from a candidate, so a notice that fails the measuring never reaches
  // `texts`.
  records::ShipperTexts candidate;
  candidate.notice = text;
  if (!MessageFits(screens::NoticeWindowText(candidate, ""))) {
    reason = "the notice does not fit its window inside the screen frame";
    return false;
  }
  texts.notice = std::move(text);
  return true;
}

// Lays the lines out in pages and keeps in first_lines the source line each page starts with. The
// two vectors grow and shrink together, so that an index into pages also finds the line to name in
// a reason.
bool ReadLicense(std::string_view utf8, const Source& source, records::ShipperTexts& texts,
                 std::string& reason) {
  std::vector<SourceLine> lines;
  if (!ToLines(utf8, source, true, lines, reason)) return false;
  if (lines.empty()) {
    reason = source.Where(1) + "the licence is empty; leave the key out for the program's own";
    return false;
  }
  if (!CheckWidth(lines, source, WidestWindowLine(), "the agreement window", reason)) return false;
  // Pages of kLicensePageLines lines; a form feed ends one early. Empty lines at the top of
  // a page that the length alone started are left out.
  std::vector<std::string> pages;
  std::vector<int> first_lines;
  int filled = records::kLicensePageLines;
  for (const SourceLine& line : lines) {
    const bool full = filled == records::kLicensePageLines;
    // The first line and a line after a form feed open a page even when they are empty, so blank
    // lines placed there on purpose stay.
    if (line.page_break || pages.empty()) {
      pages.emplace_back();
      first_lines.push_back(line.line);
      filled = 0;
    } else if (full) {
      // Skipping leaves `filled` at its maximum, so the next line meets the same test: after a
      // full page any run of empty lines is dropped and the first line with text opens the new
      // page.
      if (line.text.empty()) continue;
      pages.emplace_back();
      first_lines.push_back(line.line);
      filled = 0;
    }
    // `filled` and not the page's text decides on the newline: a page that starts with an empty
    // line is still an empty string when its second line comes, and needs the newline to keep that
    // first line.
    pages.back() += (filled ? "\n" : "") + line.text;
    ++filled;
  }
  // A form feed followed by nothing but empty lines leaves one empty line in ToLines, because that
  // line carries the break. It makes an empty last page, which goes here.
  while (!pages.empty() && pages.back().empty()) {
    pages.pop_back();
    first_lines.pop_back();
  }
  if (static_cast<int>(pages.size()) > records::kMaxLicensePages) {
    // The index kMaxLicensePages is that of the first page too many, so the reason points to where
    // the text must end.
    reason = source.Where(first_lines[static_cast<std::size_t>(records::kMaxLicensePages)]) +
             "the licence makes " + std::to_string(pages.size()) + " pages of " +
             std::to_string(records::kLicensePageLines) + " lines; at most " +
             std::to_string(records::kMaxLicensePages) +
             " fit before the acceptance page; shorten it";
    return false;
  }
  records::ShipperTexts candidate;
  candidate.license_pages = pages;
  for (int page = 1; page <= screens::AgreementPageCount(candidate); ++page) {
    if (MessageFits(screens::AgreementPage(candidate, page))) continue;
    // AgreementPageCount may count more pages than the licence itself has; such a page has no
    // source line, and its reason goes without one.
    const std::size_t index = static_cast<std::size_t>(page) - 1;
    reason = (index < first_lines.size() ? source.Where(first_lines[index]) : std::string()) +
             "page " + std::to_string(page) + " does not fit the agreement window";
    return false;
  }
  texts.license_pages = std::move(pages);
  return true;
}

// Measures after the conversion, so "é", two bytes in UTF-8 but one in code page 437, counts as
// one character. `where` completes the sentence "at most N fit ...".
bool ReadLine(const std::string& utf8, std::size_t room, const char* where, std::string& out,
              std::string& reason) {
  std::string bytes;
  if (!ToCodePage(utf8, bytes, reason)) return false;
  if (bytes.empty()) {
    reason = "empty; leave the key out for the program's own";
    return false;
  }
  if (bytes.size() > room) {
    reason = "the text is " + std::to_string(bytes.size()) + " characters long; at most " +
             std::to_string(room) + " fit " + where;
    return false;
  }
  out = std::move(bytes);
  return true;
}

bool ReadFile(const fs::path& path, const std::string& given, std::string& text,
              std::string& reason) {
  std::error_code ec;
  // With the error code this call does not throw: a path that cannot be examined is reported like
  // one that does not exist.
  if (!fs::is_regular_file(path, ec)) {
    reason = given + ": no such file";
    return false;
  }
  // Binary mode hands the bytes over unchanged on every platform; ToLines deals with CR LF itself.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  // An empty file passes: inserting nothing sets the fail bit of `content`, not of `in`. The
  // notice or licence reader then reports the text as empty. A file that did not open is caught
  // here.
  if (!in || in.bad()) {
    reason = given + ": cannot be read";
    return false;
  }
  text = content.str();
  return true;
}

}  // namespace

// Ask this before ReadShipperText, which has no branch for an unknown key and would read its value
// as the path of a licence.
bool IsShipperTextKey(std::string_view key) {
  return key == "Notice" || key == "NoticeFile" || key == "LicenseFile" || key == "ClosingLine" ||
         key == "TitleCopyright";
}

// Meant to be called once per key with the same `texts`, since the check for a second notice looks
// at what an earlier call stored.
bool ReadShipperText(std::string_view key, const std::string& value, const fs::path& base,
                     records::ShipperTexts& texts, std::string& reason) {
  if (key == "ClosingLine") {
    std::string line;
    if (!ReadLine(value, records::kMaxClosingLine, "the terminal's line", line, reason))
      return false;
    texts.closing_line = std::move(line);
    return true;
  }
  if (key == "TitleCopyright") {
    std::string words;
    if (!ReadLine(value, TitleCopyrightRoom(),
                  "the title bar between the program's name and its version", words, reason))
      return false;
    texts.title_copyright = std::move(words);
    return true;
  }
  // Both keys fill the same field, so the second one is refused whichever comes first.
  if ((key == "Notice" || key == "NoticeFile") && texts.notice) {
    reason = "give either Notice or NoticeFile, not both";
    return false;
  }
  if (key == "Notice") return ReadNotice(value, Source{"", false}, texts, reason);
  if (value.empty()) {
    reason = "the path is empty";
    return false;
  }
  std::string text;
  // The path operator takes an absolute value as it is and leaves `base` out. The reasons show the
  // path as the description gives it.
  if (!ReadFile(base / value, value, text, reason)) return false;
  const Source source{value, true};
  return key == "NoticeFile" ? ReadNotice(text, source, texts, reason)
                             : ReadLicense(text, source, texts, reason);
}

}  // namespace pack
