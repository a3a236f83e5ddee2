// The ERROR dialog: level 1 returns, level 2 ends with ExitStatus; the consistency report
// names its source; failed program starts are explained by their error number.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "flow/quenby.h"
#include "flow/run_screens.h"
#include "report/error_report.h"
#include "tests/flow/flow_test_helpers.h"
#include "tests/support/screen_names.h"

namespace {

using namespace testsupport::cells;

using flowtest::RecordingDevice;
using flowtest::ScreenShot;

// The text rows of an ERROR dialog, trimmed, from its first text row (13) down.
std::vector<std::string> DialogLines(const ScreenShot& shot, int count) {
  std::vector<std::string> lines;
  for (int row = 13; row < 13 + count; ++row) {
    std::string text = shot.Row(row);
    // Frame sides and padding are both in the stripped set, so a framed, padded "Err No = 28"
    // comes out bare. A row holding nothing else yields npos and adds an empty string, which keeps
    // the result at count lines.
    const auto first = text.find_first_not_of(" " + Glyph(kDoubleVertical));
    const auto last = text.find_last_not_of(" " + Glyph(kDoubleVertical));
    lines.push_back(first == std::string::npos ? "" : text.substr(first, last - first + 1));
  }
  return lines;
}

TEST(FlowReportError, LevelOneShowsTheMessageAndReturns) {
  RecordingDevice device;
  console::SetColors(2, 0);
  screens::TitleBar();
  // The title bar gives the screen some content to restore. The picture has to be taken before the
  // report so that the cells can be compared after it.
  const ScreenShot before = device.Now();
  device.PushKey(termcodec::kKeyEnter);
  // The path contains a %s and a %d of its own, which must survive: only the first string is a
  // format.
  report::ReportError(1, "Unable to open file: %s.", "C:\\100%s\\A%d.EXE");
  EXPECT_EQ(device.KeysLeft(), 0u);
  EXPECT_EQ(device.Now().cells, before.cells);
  EXPECT_EQ(console::ScreenSaveDepth(), 0);

  ASSERT_EQ(device.key_reads.size(), 1u);
  const ScreenShot& dialog = device.key_reads[0];
  const std::string message = "Unable to open file: C:\\100%s\\A%d.EXE.";
  // Width 38: columns 18 to 62, light grey on red, the title "ERROR" on row 11.
  EXPECT_EQ(dialog.Row(11, 37, 41), "ERROR");
  // The message has 38 characters and starts at column 21, so it ends at column 20 + 38 = 58.
  EXPECT_EQ(dialog.Row(13, 21, 20 + static_cast<int>(message.size())), message);
  EXPECT_EQ(dialog.Attr(13, 21), Colors(kLightGrey, kRed));
  EXPECT_EQ(dialog.Row(15, 39, 40), "Ok");
}

TEST(FlowReportError, EscClosesTheDialogToo) {
  RecordingDevice device;
  device.PushKey(termcodec::kKeyEsc);
  report::ReportError(1, "%s", "No destination path specified.");
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST(FlowReportErrorDeathTest, LevelTwoEndsWithExitStatus) {
  const int statuses[] = {1, 3, 5};
  // Three values, so that a fixed status could not pass. ExitStatus is set inside the child
  // process and stays as it was in the parent.
  for (int status : statuses) {
    EXPECT_EXIT(
        {
          RecordingDevice device;
          report::ExitStatus = status;
          device.PushKey(termcodec::kKeyEnter);
          report::ReportError(2, "%s\ninvalid signature:\n%s.",
                              "The data file is not valid:", "/x/y");
        },
        testing::ExitedWithCode(status), "")
        << status;
  }
}

// Tells on standard error, when the console ends, what the exit routine showed: the
// "Removing temporary files" window, then a cleared screen with a visible cursor at (1, 1).
class ExitRoutineDevice : public RecordingDevice {
 public:
  void Present(const termcodec::TextScreen& screen) override {
    RecordingDevice::Present(screen);
    // The window is gone by the time Shutdown runs, so it has to be noticed while it is presented.
    // find counts from 0 and the screen from 1: position 19 is column 20, the cell whose colours
    // are checked.
    if (ScreenShot::Of(screen).Row(12).find("Removing temporary files. Please wait...") == 19 &&
        screen.AttrAt(12, 20) == Colors(kBlack, kCyan)) {
      removing_shown_ = true;
    }
  }
  void Shutdown() override {
    const auto& screen = platform::Screen();
    // A single cell that is not a light grey on black space turns the flag off for good.
    bool cleared = true;
    for (int row = 1; row <= termcodec::kScreenRows; ++row) {
      for (int column = 1; column <= termcodec::kScreenColumns; ++column) {
        cleared = cleared && screen.CharAt(row, column) == ' ' &&
                  screen.AttrAt(row, column) == Colors(kLightGrey, kBlack);
      }
    }
    std::fprintf(stderr, "removing=%d cleared=%d cursor=%04x at=%d,%d\n", removing_shown_, cleared,
                 screen.CursorShape(), screen.ScreenRow(), screen.ScreenColumn());
  }

 private:
  bool removing_shown_ = false;
};

TEST(FlowReportErrorDeathTest, FatalReportGoesThroughTheExitRoutine) {
  // StartUp sets ExitStatus to 1, so the 2 has to be assigned after it. The expected line is the
  // one ExitRoutineDevice prints in Shutdown.
  EXPECT_EXIT(
      {
        ExitRoutineDevice device;
        quenby::StartUp();
        report::ExitStatus = 2;
        device.PushKey(termcodec::kKeyEnter);
        report::ReportError(2, "fatal");
      },
      testing::ExitedWithCode(2), "removing=1 cleared=1 cursor=0707 at=1,1");
}

TEST(FlowReportErrorDeathTest, StartUpMakesTheDefaultStatusOne) {
  // ExitStatus is 0 before StartUp, so the 1 can only come from there. Level 3 ends the program as
  // well.
  EXPECT_EXIT(
      {
        RecordingDevice device;
        report::ExitStatus = 0;
        quenby::StartUp();
        device.PushKey(termcodec::kKeyEnter);
        report::ReportError(3, "Unable to get memory.");
      },
      testing::ExitedWithCode(1), "");
}

TEST(FlowAssertFailed, NamesSourceAndLine) {
  RecordingDevice device;
  device.PushKey(termcodec::kKeyEnter);
  // The arguments are source, line and level, then a format with its values. At level 1 the call
  // returns once the dialog is closed; source and line form an extra row below the text.
  report::AssertFailed("quenby", 412, 1, "Text %s.", "too long");
  ASSERT_EQ(device.key_reads.size(), 1u);
  EXPECT_EQ(DialogLines(device.key_reads[0], 2),
            (std::vector<std::string>{"Text too long.", "F=quenby, l=412."}));
}

TEST(FlowAssertFailedDeathTest, LevelTwoEnds) {
  EXPECT_EXIT(
      {
        RecordingDevice device;
        report::ExitStatus = 4;
        device.PushKey(termcodec::kKeyEnter);
        report::AssertFailed("quenby", 1, 2, "%s", "fatal");
      },
      testing::ExitedWithCode(4), "");
}

TEST(FlowReportSpawnError, ExplainsTheErrorNumber) {
  struct Case {
    int error_number;
    std::vector<std::string> lines;
  };
  // The last two entries have no explanation of their own and must show the bare number instead.
  const Case cases[] = {
      {ENOENT, {"The file or path is not found."}},
      {E2BIG,
       {"In MS-DOS, the argument list exceeds 128 bytes,",
        "or the space required for the environment", "information exceeds 32K."}},
      {ENOEXEC,
       {"The specified file is not executable", "or has an invalid executable-file format."}},
      {ENOMEM, {"Not enough memory is available", "to execute the child process."}},
      {EINVAL, {"The mode argument is invalid."}},
      {28, {"Err No = 28"}},
      {13, {"Err No = 13"}},
  };
  for (const Case& c : cases) {
    // A fresh device for each case makes key_reads[0] the dialog of that case. Only as many rows
    // are compared as the case has lines.
    RecordingDevice device;
    device.PushKey(termcodec::kKeyEnter);

    report::ReportSpawnError(c.error_number);
    ASSERT_EQ(device.key_reads.size(), 1u);
    EXPECT_EQ(DialogLines(device.key_reads[0], static_cast<int>(c.lines.size())), c.lines)
        << c.error_number;
    EXPECT_EQ(device.key_reads[0].Row(11, 37, 41), "ERROR");
  }
}

}  // namespace
