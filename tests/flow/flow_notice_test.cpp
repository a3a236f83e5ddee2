// The notice screen and the layout rules of the program's own texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flow/run_screens.h"
#include "screens/texts.h"
#include "tests/flow/flow_test_helpers.h"
#include "tests/support/screen_names.h"

namespace {

using namespace testsupport::cells;

using flowtest::RecordingDevice;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

TEST(FlowTexts, NoticeAndPagesKeepTheirLayout) {
  const auto notice = Lines(screens::kNoticeText);
  ASSERT_EQ(notice.size(), 11u);
  EXPECT_EQ(notice[0], "");
  EXPECT_EQ(notice[1], "");
  EXPECT_NE(notice[2].find("Brantor"), std::string::npos);
  for (std::size_t i = 2; i < notice.size(); ++i) {
    // An 8-character name in place of each placeholder.
    const bool named = notice[i].find("\"%s.EXE\"") != std::string::npos;
    EXPECT_EQ(named, i == 3 || i == 4) << i;
    EXPECT_LE(notice[i].size() + (named ? 6 : 0), 55u) << notice[i];
  }
  EXPECT_EQ(std::string(screens::kShortCopyright).rfind(", ", 0), 0u);

  for (int page = 1; page <= screens::kPageCount; ++page) {
    const auto lines = Lines(screens::kPageTexts[page - 1]);
    ASSERT_EQ(lines.size(), 12u) << page;
    EXPECT_EQ(lines[0], "") << page;
    EXPECT_NE(lines[1], "") << page;
    for (const auto& line : lines) EXPECT_LE(line.size(), 64u) << line;
    EXPECT_EQ(lines[11], std::string(56, ' ') + "Page " + std::to_string(page) + "/4");
  }
  // The last page's statement stays above the acceptance window (rows 14 to 20).
  const auto last = Lines(screens::kPageTexts[3]);
  for (std::size_t i = 3; i < 11; ++i) EXPECT_EQ(last[i], "") << i;
}

TEST(FlowNoticeScreen, LayoutAndOnlyEnterContinues) {
  RecordingDevice device;
  flowtest::LoadDescription(3);
  device.PushKeys({termcodec::kKeyEsc, termcodec::kKeyF3, termcodec::kKeyPgDn, flowtest::Key('a'),
                   termcodec::kKeySpace, termcodec::kKeyEnter});
  quenby::NoticeScreen();
  EXPECT_EQ(device.KeysLeft(), 0u);
  ASSERT_EQ(device.key_reads.size(), 6u);
  const auto& shot = device.key_reads.back();

  // The data set box in light grey on blue, rows 4 to 8.
  EXPECT_TRUE(shot.Row(5).find("SETUP1A.EXE: 3 diskette(s)") != std::string::npos);
  EXPECT_EQ(shot.Attr(5, 40), Colors(kLightGrey, kBlue));
  EXPECT_EQ(shot.Char(8, 40), kSingleHorizontal);
  // The notice window, double frame, rows 10 to 22, blue on light grey.
  EXPECT_EQ(shot.Char(10, 40), kDoubleHorizontal);
  EXPECT_EQ(shot.Char(22, 40), kDoubleHorizontal);
  EXPECT_EQ(shot.Attr(15, 40), Colors(kBlue, kLightGrey));
  // The copyright line centred in columns 16 to 63, underlined by a single rule just as long.
  EXPECT_EQ(shot.Row(11, 15, 64), " Copyright (C) 1995 Brantor. All rights reserved. ");
  EXPECT_EQ(shot.Row(12, 15, 64), " " + Glyph(kSingleHorizontal, 48) + " ");
  EXPECT_TRUE(shot.Row(14).find("\"SETUP1A.EXE\"") != std::string::npos);
  EXPECT_TRUE(shot.Row(15).find("\"SETUP1A.EXE\"") != std::string::npos);
  // The key help, centred.
  EXPECT_EQ(shot.Row(24, 28, 50), "Press ENTER to continue");
}

}  // namespace
