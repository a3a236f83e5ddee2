// The SVG of a text screen and the page of a series of them: colours, runs, glyphs,
// escaping, blink and cursor, read back from the written text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/screen_picture.h"
#include "tests/support/screen_names.h"

namespace {

using namespace testsupport::cells;

void Put(preview::Screen& screen, int row, int column, std::string_view text,
         std::uint8_t attribute) {
  for (const char ch : text) {
    const std::size_t at = ((row - 1) * termcodec::kScreenColumns + (column - 1)) * 2;
    screen.cells[at] = static_cast<std::uint8_t>(ch);
    screen.cells[at + 1] = attribute;
    ++column;
  }
}

// A screen of blanks, light grey on black, as the PC starts.
preview::Screen Blank() {
  preview::Screen screen;
  for (int row = 1; row <= termcodec::kScreenRows; ++row)
    Put(screen, row, 1, std::string(termcodec::kScreenColumns, ' '), Colors(kLightGrey, kBlack));
  return screen;
}

// The lines of the SVG that start with `prefix`.
std::vector<std::string> Lines(const std::string& svg, std::string_view prefix) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < svg.size()) {
    const std::size_t end = svg.find('\n', start);
    const std::string line = svg.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return found;
}

TEST(ScreenSvg, RunsOfColourAndTextAtTheirCells) {
  preview::Screen screen = Blank();
  // Row 2: "Hi" yellow on red at column 3, then "a b" white on blue right after it.
  Put(screen, 2, 3, "Hi", Colors(kYellow, kRed));
  Put(screen, 2, 5, "a b", Colors(kWhite, kBlue));
  // Row 3: one cell whose text colour is bright but whose background would be bright too
  // without the blink bit's meaning: background 7 (light grey), not 15.
  Put(screen, 3, 80, "Z", Colors(kBlack, kLightGrey));
  const std::string svg = preview::ScreenSvg(screen, "t");

  const std::vector<std::string> row2 = {
      "<rect x=\"0\" y=\"20\" width=\"20\" height=\"20\" fill=\"#000000\"/>",
      "<rect x=\"20\" y=\"20\" width=\"20\" height=\"20\" fill=\"#AA0000\"/>",
      "<rect x=\"40\" y=\"20\" width=\"30\" height=\"20\" fill=\"#0000AA\"/>",
      "<rect x=\"70\" y=\"20\" width=\"730\" height=\"20\" fill=\"#000000\"/>"};
  std::vector<std::string> rects;
  for (const std::string& line : Lines(svg, "<rect ")) {
    if (line.find(" y=\"20\" ") != std::string::npos) rects.push_back(line);
  }
  EXPECT_EQ(rects, row2);
  EXPECT_EQ(Lines(svg, "<rect ").size(), 25u + 3u + 1u);  // a run a row, plus the splits

  const std::vector<std::string> texts = {
      "<text x=\"20 30\" y=\"36\" fill=\"#FFFF55\">Hi</text>",
      "<text x=\"40 50 60\" y=\"36\" fill=\"#FFFFFF\">a b</text>",
      "<text x=\"790\" y=\"56\" fill=\"#000000\">Z</text>"};
  EXPECT_EQ(Lines(svg, "<text "), texts);
  EXPECT_NE(
      Lines(svg, "<rect x=\"790\" y=\"40\" width=\"10\" height=\"20\" fill=\"#AAAAAA\"/>").size(),
      0u);
}

TEST(ScreenSvg, GlyphsOfCodePage437AndEscapedText) {
  preview::Screen screen = Blank();
  const struct {
    std::string_view cells;
    const char* shown;
  } cases[] = {
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // a double frame's top
      {"\x01\x03", "\xE2\x98\xBA\xE2\x99\xA5"},                  // the low bytes are glyphs too
      {"\x81\xE1", "\xC3\xBC\xC3\x9F"},                          // accented letters
      {"<a&b>\"'", "&lt;a&amp;b&gt;&quot;&#39;"},
      {std::string_view("x\0y", 3), "x y"},  // the byte 0 shows as a blank
  };
  int row = 1;
  for (const auto& c : cases) Put(screen, row++, 1, c.cells, Colors(kLightGrey, kBlack));
  const std::vector<std::string> texts =
      Lines(preview::ScreenSvg(screen, "a <title> & more"), "<text ");
  ASSERT_EQ(texts.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].shown);
    EXPECT_NE(texts[i].find(std::string(">") + cases[i].shown + "</text>"), std::string::npos)
        << texts[i];
  }
  EXPECT_NE(preview::ScreenSvg(screen, "a <title> & more")
                .find("<title>a &lt;title&gt; &amp; more</title>"),
            std::string::npos);
}

TEST(ScreenSvg, BlinkingTextBlinksAndTheCursorShows) {
  preview::Screen screen = Blank();
  Put(screen, 5, 10, "WAIT", Colors(kLightRed, kBlue, true));
  Put(screen, 5, 14, "!", Colors(kLightRed, kBlue));
  const std::string svg = preview::ScreenSvg(screen, "t");
  // The blinking run is drawn (in its colour, on the background without the blink bit) inside
  // the one animated group; the steady cell beside it outside that group.
  const std::size_t group = svg.find("<g>\n<animate attributeName=\"visibility\"");
  ASSERT_NE(group, std::string::npos);
  const std::size_t wait =
      svg.find("<text x=\"90 100 110 120\" y=\"96\" fill=\"#FF5555\">WAIT</text>");
  const std::size_t steady = svg.find("<text x=\"130\" y=\"96\" fill=\"#FF5555\">!</text>");
  ASSERT_NE(wait, std::string::npos);
  ASSERT_NE(steady, std::string::npos);
  EXPECT_LT(steady, group);
  EXPECT_GT(wait, group);
  EXPECT_NE(svg.find("<rect x=\"90\" y=\"80\" width=\"50\" height=\"20\" fill=\"#0000AA\"/>"),
            std::string::npos);
  // No blinking cell, no animation.
  EXPECT_EQ(preview::ScreenSvg(Blank(), "t").find("<animate"), std::string::npos);

  // The cursor: an underline in the text colour of its cell, only when it shows.
  screen.cursor_shown = true;
  screen.cursor_row = 5;
  screen.cursor_column = 14;
  EXPECT_NE(preview::ScreenSvg(screen, "t")
                .find("<rect x=\"130\" y=\"96\" width=\"10\" height=\"2\" fill=\"#FF5555\"/>"),
            std::string::npos);
  screen.cursor_shown = false;
  EXPECT_EQ(preview::ScreenSvg(screen, "t").find("height=\"2\""), std::string::npos);
}

TEST(ScreenSvg, TheSameScreenGivesTheSameBytes) {
  preview::Screen screen = Blank();
  Put(screen, 1, 1, "\xC9 Title \xBB", Colors(kWhite, kBlue));
  const std::string once = preview::ScreenSvg(screen, "t");
  EXPECT_EQ(preview::ScreenSvg(screen, "t"), once);
  EXPECT_EQ(once.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_NE(once.find("width=\"800\" height=\"500\""), std::string::npos);
  EXPECT_EQ(once.substr(once.size() - 7), "</svg>\n");
}

TEST(IndexPage, ThePicturesInOrderWithTheirNames) {
  const std::vector<preview::PageEntry> entries = {
      {"01-notice.svg", "Notice"}, {"02-menu.svg", "Menu & more"}, {"03-end.svg", "<End>"}};
  const std::string page = preview::IndexPage("Set 1.0 \xE2\x80\x94 screens", entries);
  const std::size_t first = page.find("<h2>1. Notice</h2>\n<img src=\"01-notice.svg\"");
  const std::size_t second = page.find("<h2>2. Menu &amp; more</h2>\n<img src=\"02-menu.svg\"");
  const std::size_t third = page.find("<h2>3. &lt;End&gt;</h2>\n<img src=\"03-end.svg\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(page.find("<title>Set 1.0 \xE2\x80\x94 screens</title>"), std::string::npos);
  // The layout the places of the pictures are computed from.
  EXPECT_EQ(preview::PictureTop(0), preview::kPageHeadingHeight + preview::kCaptionHeight);
  EXPECT_EQ(preview::PictureTop(2) - preview::PictureTop(1), preview::kSectionHeight);
}

}  // namespace
