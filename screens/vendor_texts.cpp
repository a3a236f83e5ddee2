#include "screens/vendor_texts.h"

#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "screens/texts.h"

namespace screens {

namespace {

// The agreement pages' footer is right-aligned in at least this many columns, as the
// program's own are.
constexpr std::size_t kFooterColumns = 64;

std::size_t WidestLine(std::string_view text) {
  std::size_t widest = 0, line = 0;
  for (const char c : text) {
    line = c == '\n' ? 0 : line + 1;
    widest = std::max(widest, line);
  }
  return widest;
}

// A page of the shipper's: an empty line, its text lines filled up to the page's, and the
// footer, as the program's own pages are laid out.
std::string ComposePage(std::string_view body, int page, int count, std::size_t width) {
  std::string text = "\n";
  int lines = 0;
  for (const std::string& line : records::TextLines(std::string(body))) {
    text += line + "\n";
    ++lines;
  }
  for (; lines < records::kLicensePageLines; ++lines) text += "\n";
  char footer[32];
  std::snprintf(footer, sizeof footer, "Page %d/%d", page, count);
  const std::string words(footer);
  return text + std::string(width > words.size() ? width - words.size() : 0, ' ') + words;
}

}  // namespace

std::string NoticeWindowText(const records::ShipperTexts& texts, std::string_view exe_name) {
  if (!texts.notice) {
    char text[console::kTextLimit + 1];
    const std::string name(exe_name);
    const int n = std::snprintf(text, sizeof text, kNoticeText, name.c_str(), name.c_str());
    return n < 0 ? std::string() : std::string(text);
  }
  // The first line is left blank as wide as the heading, so that the window is never
  // narrower than the heading drawn over it.
  const std::string& notice = *texts.notice;
  const std::size_t heading_end = notice.find('\n');
  const std::string heading = NoticeHeading(texts);
  std::string text = std::string(heading.size(), ' ') + "\n\n";
  if (heading_end != std::string::npos) text += notice.substr(heading_end + 1);
  return text;
}

std::string NoticeHeading(const records::ShipperTexts& texts) {
  if (!texts.notice) return kCopyrightLine;
  return texts.notice->substr(0, texts.notice->find('\n'));
}

int AgreementPageCount(const records::ShipperTexts& texts) {
  if (texts.license_pages.empty()) return kPageCount;
  return static_cast<int>(texts.license_pages.size()) + 1;
}

std::string AgreementPage(const records::ShipperTexts& texts, int page) {
  const int count = AgreementPageCount(texts);
  page = std::clamp(page, 1, count);
  if (texts.license_pages.empty()) return kPageTexts[page - 1];
  std::size_t width = std::max(kFooterColumns, WidestLine(kAcceptancePageBody));
  for (const std::string& body : texts.license_pages) width = std::max(width, WidestLine(body));
  if (page == count) {
    // The acceptance page: its two lines of text, then the lines the acceptance window
    // covers; its body already holds the page's first line and its lines up to the footer.
    const std::string body(kAcceptancePageBody);
    char footer[32];
    std::snprintf(footer, sizeof footer, "Page %d/%d", page, count);
    const std::string words(footer);
    return body + std::string(width - words.size(), ' ') + words;
  }
  return ComposePage(texts.license_pages[static_cast<std::size_t>(page) - 1], page, count, width);
}

std::string TitleCopyright(const records::ShipperTexts& texts) {
  return texts.title_copyright ? ", " + *texts.title_copyright : std::string(kShortCopyright);
}

std::string ClosingLine(const records::ShipperTexts& texts) {
  return texts.closing_line ? *texts.closing_line : std::string(kThankYou);
}

}  // namespace screens
