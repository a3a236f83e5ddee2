// The frame of the full screens: title bar, title text, key-help line, data set box.
#include <gtest/gtest.h>

#include <string>

#include "flow/quenby.h"
#include "flow/run_screens.h"
#include "tests/flow/flow_test_helpers.h"
#include "tests/support/screen_names.h"

namespace {

using namespace testsupport::cells;

using flowtest::RecordingDevice;

// Draws the parts shared by the full screens and compares them with expected rows: double frame
// and title, key-help line, data set box. The routines write to the console, from which
// device.Now() takes a picture. Some of them read global state, screens::KeyHelp or
// datafile::Description, which a test has to fill before the call. Rows and columns count from 1,
// and Row(row, first, last) includes both ends.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// The frame occupies columns 2 to 79: a corner or junction at each end and 76 cells between. Three
// rows stand for the sides. Row 23 is left out because its rule comes from KeyHelpLine.
void ExpectDoubleFrame(const flowtest::ScreenShot& shot) {
  EXPECT_EQ(shot.Row(1, 2, 79), Line(kDoubleTopLeft, kDoubleHorizontal, 76, kDoubleTopRight));
  EXPECT_EQ(shot.Row(25, 2, 79),
            Line(kDoubleBottomLeft, kDoubleHorizontal, 76, kDoubleBottomRight));
  EXPECT_EQ(shot.Row(3, 2, 79),
            Line(kDoubleVerticalAndRight, kDoubleHorizontal, 76, kDoubleVerticalAndLeft));
  for (int row : {2, 12, 24}) {
    EXPECT_EQ(shot.Char(row, 2), kDoubleVertical) << row;
    EXPECT_EQ(shot.Char(row, 79), kDoubleVertical) << row;
  }
  EXPECT_EQ(shot.Char(1, 1), ' ');
  EXPECT_EQ(shot.Char(1, 80), ' ');
}

TEST(FlowTitleBar, FrameTitleNoticeAndVersion) {
  RecordingDevice device;
  console::SetColors(2, 0);
  screens::TitleBar();
  const auto shot = device.Now();
  ExpectDoubleFrame(shot);
  const std::string row2 = shot.Row(2);
  EXPECT_EQ(row2.substr(3, 10), "Dervanto, ");  // title at column 4, the notice right after
  // "Version RB.00.47-2" ends in column 77.
  EXPECT_EQ(shot.Row(2, 60, 79), "Version RB.00.47-2 " + Glyph(kDoubleVertical));
  EXPECT_EQ(shot.Attr(2, 4), Colors(kGreen, kBlack));
}

TEST(FlowTitleBar, TextIsCentredAndShownLiterally) {
  RecordingDevice device;
  screens::TitleBarText("%s - LICENSE AGREEMENT", "100% Pure");  // 30 characters
  const auto shot = device.Now();
  ExpectDoubleFrame(shot);
  // The 29 characters start at column (80 - 29) / 2 = 25 and end at 53, with a blank on each side.
  EXPECT_EQ(shot.Row(2, 24, 54), " 100% Pure - LICENSE AGREEMENT ");
}

TEST(FlowTitleBar, TooLongTextIsReportedAndTheScreenDrawnAnyway) {
  RecordingDevice device;
  device.PushKey(termcodec::kKeyEnter);  // closes the report
  const std::string text(1200, 'x');
  screens::TitleBarText("%s", text.c_str());
  ASSERT_EQ(device.key_reads.size(), 1u);
  EXPECT_TRUE(device.key_reads[0].Shows("Text too long."));
  EXPECT_TRUE(device.key_reads[0].Shows("F=quenby, l="));
  // The text, cut to 999 characters, runs from row 2 over the sides of the frame; the rule
  // and the border rows are drawn all the same.
  const auto shot = device.Now();
  EXPECT_EQ(shot.Row(2), Repeat('x', 80));
  EXPECT_EQ(shot.Row(14, 1, 39), Repeat('x', 39));  // 999 = 12 rows of 80 + 39
  EXPECT_EQ(shot.Char(14, 40), ' ');
  // Row 3 lies within the overlong text, so finding the rule whole shows that it is drawn after
  // the text.
  EXPECT_EQ(shot.Row(3, 2, 79),
            Line(kDoubleVerticalAndRight, kDoubleHorizontal, 76, kDoubleVerticalAndLeft));
  EXPECT_EQ(shot.Row(25, 2, 79),
            Line(kDoubleBottomLeft, kDoubleHorizontal, 76, kDoubleBottomRight));
}

TEST(FlowKeyHelpLine, CountsZeroToFour) {
  struct Case {
    int count;
    std::string row24;  // columns 3 to 78
  };
  const std::string a = "ENTER: Continue", b = "PgUp/PgDn: Read the license", c = "F3: Exit";
  // Changes a copy of the row and returns it, so calls can be nested to place several texts. Index
  // 0 of the string is column 3, hence the subtraction.
  auto at = [](std::string row, int column, const std::string& text) {
    row.replace(static_cast<std::size_t>(column - 3), text.size(), text);
    return row;
  };
  const std::string blank(76, ' ');
  // The lengths are 15, 27 and 8. A single text is centred from column 32. Otherwise the first
  // starts at 5 and the last ends at 76: with two, b starts at 50; with three, b is centred from
  // 26 and c starts at 69. A count of 4 leaves the line blank, like 0.
  const Case cases[] = {
      {0, blank},
      {1, at(blank, (80 - 15) / 2, a)},
      {2, at(at(blank, 5, a), 77 - 27, b)},
      {3, at(at(at(blank, 5, a), (80 - 27) / 2, b), 77 - 8, c)},
      {4, blank},
  };
  for (const Case& k : cases) {
    RecordingDevice device;
    // These pointers lead into a, b and c, which live outside the loop and so outlast the drawing.
    screens::KeyHelp[0] = a.c_str();
    screens::KeyHelp[1] = b.c_str();
    screens::KeyHelp[2] = c.c_str();
    screens::TitleBar();
    screens::KeyHelpLine(k.count);
    const auto shot = device.Now();
    EXPECT_EQ(shot.Row(23, 2, 79), Line(kDoubleVerticalAndSingleRight, kSingleHorizontal, 76,
                                        kDoubleVerticalAndSingleLeft))
        << k.count;
    EXPECT_EQ(shot.Row(24, 3, 78), k.row24) << k.count;
  }
}

TEST(FlowDataSetBox, UpperCasesExeNameAndLaysOutTheLines) {
  RecordingDevice device;
  flowtest::LoadDescription(2);
  records::SetFieldText(datafile::Description.ExeName, "setup1a-%d");
  records::SetFieldText(datafile::Description.LangCode, "E");
  // The argument is the top row: title, description and version follow on rows 9 to 11, the bottom
  // edge on 12. The upper-case name is written back into the global record.
  screens::DataSetBox(8);
  EXPECT_EQ(std::string(datafile::Description.ExeName), "SETUP1A-%D");

  const auto shot = device.Now();
  // The version line is the widest (64 characters): the box spans columns 5 to 75.
  const std::string version_line =
      "Version " + std::string("1.0") + Repeat(' ', 13) + Repeat(' ', 28) + "Language:  E";
  ASSERT_EQ(version_line.size(), 64u);
  EXPECT_EQ(shot.Row(8, 5, 75), Line(kSingleTopLeft, kSingleHorizontal, 69, kSingleTopRight));
  EXPECT_EQ(shot.Row(11, 8, 71), version_line);
  EXPECT_EQ(shot.Row(12, 5, 75),
            Line(kSingleBottomLeft, kSingleHorizontal, 69, kSingleBottomRight));
  EXPECT_EQ(shot.Row(10, 8, 26), "A test distribution");
  const std::string title = "SETUP1A-%D.EXE: 2 diskette(s)";
  EXPECT_EQ(
      shot.Row(9, (80 - static_cast<int>(title.size())) / 2,
               (80 - static_cast<int>(title.size())) / 2 + static_cast<int>(title.size()) - 1),
      title);
}

TEST(FlowDataSetBox, LongDescriptionWidensTheBox) {
  RecordingDevice device;
  flowtest::LoadDescription(1);
  const std::string description(70, 'd');
  records::SetFieldText(datafile::Description.LongDescription, description);
  // The box is 7 columns wider than its widest line: 70 + 7 = 77 here, 64 + 7 = 71 when the
  // version line decides.
  screens::DataSetBox(4);
  const auto shot = device.Now();
  // Width 70: columns 2 to 78.
  EXPECT_EQ(shot.Char(4, 2), kSingleTopLeft);
  EXPECT_EQ(shot.Char(4, 78), kSingleTopRight);
  EXPECT_EQ(shot.Row(6, 5, 74), description);
}

}  // namespace
