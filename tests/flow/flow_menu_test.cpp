// The destination menu and the exit question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/run_screens.h"
#include "screens/texts.h"
#include "termcodec/key_decoder.h"
#include "tests/flow/flow_test_helpers.h"
#include "tests/support/screen_names.h"

namespace {

using namespace testsupport::cells;

using flowtest::Key;
using flowtest::RecordingDevice;
using flowtest::ScreenShot;

// Feeds key sequences to the destination menu and the exit question, then checks the returned
// choice and the screens. DestinationMenu returns 1 for master diskettes and 2 for the hard disk.
// Choosing eXit, Esc or F3 leads to the exit question, where No goes back to the menu and Yes ends
// the process with status 0. Keys and description must be in place before the call; the
// description decides whether the hard disk item appears. key_reads[i] shows the screen at the
// time key i was read.
constexpr int kItemColumn = 25;  // every item is 29 characters, centred: columns 25 to 53

// The menu row highlighted in a picture (colours swapped: light grey on blue), 0 for none.
int Highlighted(const ScreenShot& shot) {
  for (int row = 18; row <= 20; ++row) {
    // One cell stands for the whole item: column 28 lies inside columns 25 to 53, which the items
    // cover.
    if (shot.Attr(row, kItemColumn + 3) == Colors(kLightGrey, kBlue)) return row;
  }
  return 0;
}

TEST(FlowMenu, LayoutWithHardDiskCopy) {
  RecordingDevice device;
  flowtest::LoadDescription(1, true);
  device.PushKey(termcodec::kKeyEnter);
  EXPECT_EQ(quenby::DestinationMenu(), 1);
  const ScreenShot& shot = device.key_reads[0];
  EXPECT_TRUE(shot.Row(2).find("Dervanto, ") != std::string::npos);
  EXPECT_TRUE(shot.Row(5).find(screens::kMenuHeading) != std::string::npos);
  EXPECT_EQ(shot.Attr(5, 40), Colors(kLightGrey, kBlue));
  EXPECT_TRUE(shot.Row(9).find("SETUP1A.EXE: 1 diskette(s)") != std::string::npos);
  EXPECT_EQ(shot.Attr(9, 40), Colors(kBlue, kLightGrey));
  EXPECT_TRUE(shot.Row(15).find("Choose the destination media type.") != std::string::npos);
  // "disk(s)" also for a single disk.
  EXPECT_TRUE(shot.Row(16).find("You will need 1 disk(s) of 1.44 Mb to create the whole set.") !=
              std::string::npos);
  EXPECT_EQ(shot.Char(14, 40), kDoubleHorizontal);
  EXPECT_EQ(shot.Char(21, 40), kDoubleHorizontal);
  EXPECT_EQ(shot.Row(18, 24, 54), "  \x10 Create master diskettes \x11  ");
  EXPECT_EQ(shot.Row(19, 24, 54), "  \x10 Extract to hard disk    \x11  ");
  EXPECT_EQ(shot.Row(20, 24, 54), "  \x10           eXit          \x11  ");
  EXPECT_EQ(Highlighted(shot), 18);
  EXPECT_EQ(shot.Row(24, 5, 24), "\x18\x19: change selection");
  EXPECT_EQ(shot.Row(24, 32, 46), "ENTER: validate");
  EXPECT_EQ(shot.Row(24, 69, 76), "F3: exit");
}

TEST(FlowMenu, StateTable) {
  struct Case {
    const char* name;
    bool hdd_copy;
    std::vector<int> keys;
    int result;
    int questions;  // exit questions asked
  };
  using termcodec::kKeyDown;
  using termcodec::kKeyEnter;
  using termcodec::kKeyEsc;
  using termcodec::kKeyF3;
  using termcodec::kKeyUp;
  const int n = Key('n');
  // What the terminal's bytes for Shift+F3 and Ctrl+F3 become: keys the menu ignores.
  const int shift_f3 = termcodec::DecodeKey("\x1b[1;2R", true).key;
  const int ctrl_f3 = termcodec::DecodeKey("\x1b[13;5~", true).key;
  // In the fourth entry two Downs select eXit, ENTER opens the question, n and ENTER answer No,
  // and the menu is back on eXit; Up then moves to the hard disk and ENTER returns 2. With two
  // items the selection wraps, so Down twice is back on the first and ENTER returns 1.
  const Case cases[] = {
      {"ENTER on the diskettes", true, {kKeyEnter}, 1, 0},
      {"ENTER on the hard disk", true, {kKeyDown, kKeyEnter}, 2, 0},
      {"the hotkey only moves", true, {Key('e'), kKeyEnter}, 2, 0},
      {"ENTER on eXit asks, No keeps the selection",
       true,
       {kKeyDown, kKeyDown, kKeyEnter, n, kKeyEnter, kKeyUp, kKeyEnter},
       2,
       1},
      {"Esc asks, Esc on the question keeps the menu",
       true,
       {kKeyDown, kKeyEsc, kKeyEsc, kKeyEnter},
       2,
       1},
      {"F3 asks", true, {kKeyF3, n, kKeyEnter, kKeyEnter}, 1, 1},
      {"Shift+F3 and Ctrl+F3 do nothing", true, {shift_f3, ctrl_f3, kKeyDown, kKeyEnter}, 2, 0},
      {"without hard disk copy: two items", false, {kKeyDown, kKeyDown, kKeyEnter}, 1, 0},
      {"without hard disk copy: eXit is the second item",
       false,
       {kKeyDown, kKeyEnter, kKeyEsc, kKeyUp, kKeyEnter},
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDevice device;
    flowtest::LoadDescription(2, c.hdd_copy);
    for (int key : c.keys) device.PushKey(key);
    EXPECT_EQ(quenby::DestinationMenu(), c.result);
    // The menu has to return on the last key, not earlier.
    EXPECT_EQ(device.KeysLeft(), 0u);
    int questions = 0;
    bool in_question = false;
    for (const ScreenShot& shot : device.key_reads) {
      const bool asking = shot.Shows(screens::kExitQuestion);
      // The question stays on the screen for more than one read, so only the change from menu to
      // question counts. With F3, n, ENTER, ENTER, reads 1 and 2 show it, which makes one
      // question.
      if (asking && !in_question) ++questions;
      in_question = asking;
    }
    EXPECT_EQ(questions, c.questions);
  }
}

TEST(FlowMenu, WithoutHardDiskCopyRowTwentyStaysEmpty) {
  RecordingDevice device;
  flowtest::LoadDescription(2, false);
  device.PushKey(termcodec::kKeyEnter);
  quenby::DestinationMenu();
  const ScreenShot& shot = device.key_reads[0];
  EXPECT_EQ(shot.Row(18, 24, 54), "  \x10 Create master diskettes \x11  ");
  EXPECT_EQ(shot.Row(19, 24, 54), "  \x10           eXit          \x11  ");
  // The eXit item has moved up to row 19, and nothing may remain here.
  EXPECT_EQ(shot.Row(20, 24, 54), std::string(31, ' '));
}

TEST(FlowMenu, SelectionSurvivesTheExitQuestion) {
  RecordingDevice device;
  flowtest::LoadDescription(2, true);
  device.PushKeys({termcodec::kKeyDown, termcodec::kKeyF3, Key('n'), termcodec::kKeyEnter,
                   termcodec::kKeyEnter});
  EXPECT_EQ(quenby::DestinationMenu(), 2);
  // Read 1 comes after Down and before F3, reads 2 and 3 show the question, and read 4 is the menu
  // after No.
  EXPECT_EQ(Highlighted(device.key_reads[1]), 19);
  // After No the screen is as before the question, the item still highlighted.
  EXPECT_EQ(Highlighted(device.key_reads[4]), 19);
  EXPECT_EQ(device.key_reads[4].cells, device.key_reads[1].cells);
}

TEST(FlowMenu, ASecondCallStartsOnTheFirstItem) {
  RecordingDevice device;
  flowtest::LoadDescription(2, true);
  device.PushKeys({termcodec::kKeyDown, termcodec::kKeyEnter, termcodec::kKeyEnter});
  // The first call takes Down and ENTER, the second only ENTER, so read 2 is the first picture of
  // the second call.
  EXPECT_EQ(quenby::DestinationMenu(), 2);
  EXPECT_EQ(quenby::DestinationMenu(), 1);
  EXPECT_EQ(Highlighted(device.key_reads[2]), 18);
}

TEST(FlowAskExit, QuestionLayoutAndNoRestoresTheScreen) {
  RecordingDevice device;
  flowtest::LoadDescription();
  screens::TitleBar();
  // Taken before the question opens, so that the comparison after No covers the cells the box had
  // hidden.
  const ScreenShot before = device.Now();
  device.PushKeys({Key('n'), termcodec::kKeyEnter});
  screens::AskExit();
  EXPECT_EQ(device.Now().cells, before.cells);
  const ScreenShot& question = device.key_reads[0];
  // Title "Dervanto" and one line: rows 10 to 16, columns 25 to 55 (width 24).
  EXPECT_EQ(question.Char(10, 25), kDoubleTopLeft);
  EXPECT_EQ(question.Char(16, 55), kDoubleBottomRight);
  EXPECT_EQ(question.Row(11, 36, 43), "Dervanto");
  // The 24 characters fill columns 28 to 51; the frame adds 3 columns on the left and 4 on the
  // right, which gives 25 to 55.
  EXPECT_EQ(question.Row(13, 28, 51), "Do you want to exit now?");
  EXPECT_EQ(question.Attr(13, 28), Colors(kBlack, kCyan));
  EXPECT_EQ(question.Row(15, 34, 36), "Yes");
  EXPECT_EQ(question.Attr(15, 34), Colors(kCyan, kBlack));  // highlighted first: colours swapped
}

TEST(FlowAskExitDeathTest, YesEndsWithStatusZero) {
  // Two Downs reach eXit only in a menu of three items; with two they would wrap to the first. The
  // first ENTER opens the question and the second takes Yes, which is highlighted at the start.
  EXPECT_EXIT(
      {
        RecordingDevice device;
        flowtest::LoadDescription();
        device.PushKeys(
            {termcodec::kKeyDown, termcodec::kKeyDown, termcodec::kKeyEnter, termcodec::kKeyEnter});
        quenby::DestinationMenu();
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
