// The hard disk copy screen and the checks of the destination path.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datafile/datafile.h"
#include "harddisk/hard_disk_copy.h"
#include "platform/headless/headless.h"
#include "termcodec/keys.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/program_fixture.h"
#include "tests/support/screen_names.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testsupport::cells;

using termcodec::kKeyEnter;
using termcodec::kKeyEsc;
using testsupport::RecordingDevice;

// Disk payloads that append their destination to EXTRACTOR_LOG; disk 2 ends with
// DISK2_STATUS (0 when unset).
constexpr const char* kDiskOne = "#!/bin/sh\nprintf '%s\\n' \"$3\" >> \"$EXTRACTOR_LOG\"\n";
// The destination is logged before the exit, so a disk that fails still leaves its line in the
// log.
constexpr const char* kDiskTwo =
    "#!/bin/sh\nprintf '%s\\n' \"$3\" >> \"$EXTRACTOR_LOG\"\nexit ${DISK2_STATUS:-0}\n";

// A test calls Load first, queues its keys on the device, and only then runs the screen or the
// check, which reads those keys as it goes. The fake disks report back through the log file.
class HardDiskCopyTest : public apptest::DriveCTest {
 protected:
  HardDiskCopyTest() : DriveCTest("hddcopy") {}

  // Drive Q is left unmapped whatever the caller's environment holds; the "q:\soft" case relies on
  // it not responding.
  testsupport::EnvScope no_q{"DERVANTO_DRIVE_Q", std::nullopt};
  // The base class has already built tmp when this member is initialised. The shell scripts find
  // the log through this variable.
  testsupport::EnvScope log{"EXTRACTOR_LOG", tmp / "destinations.log"};
  // 56 characters, the length the tests pass to HardDiskCopy, plus the terminating zero.
  char path[57] = {};

  // A failed ASSERT_TRUE here returns from Load alone; the calling test goes on, with WorkDir
  // unset and no disk scripts written.
  void Load(const std::string& default_path) {
    testsupport::DataFileRecipe recipe;
    recipe.DftDstPath = default_path;
    recipe.disks.resize(2);
    recipe.disks[0].FileName = "DISK1.EXE";
    recipe.disks[0].DstSubDir = "DISK1";
    recipe.disks[1].FileName = "DISK2.EXE";
    // With an empty subdirectory the disk goes to the destination itself: "c:\soft" and no
    // trailing backslash.
    recipe.disks[1].DstSubDir = "";
    ASSERT_TRUE(apptest::LoadProgram(tmp / "PROGRAM", recipe));
    datafile::WorkDir = "C:\\~TMP0000";
    // Mode 0700 carries the execute bit, without which the scripts could not be started as
    // programs.
    tmp.WriteFile("c/~TMP0000/DISK1.EXE", kDiskOne, 0700);
    tmp.WriteFile("c/~TMP0000/DISK2.EXE", kDiskTwo, 0700);
  }
  // WorkDir is a global that would otherwise carry over into the next test.
  void TearDown() override { datafile::WorkDir.clear(); }

  void TypeIntoField(const std::string& text) {
    device.PushKey(termcodec::kKeyHome);
    device.Type(text);
  }
  // One line per extractor run, in running order; a log that cannot be read gives "", the same as
  // no run at all.
  std::string Destinations() const {
    return testsupport::ReadFile(tmp / "destinations.log").value_or("");
  }
};

TEST_F(HardDiskCopyTest, ScreenLayoutAndLeavingWithEsc) {
  Load("C:\\DEFAULT");
  // F3 asks whether to exit; No goes back to the field; Esc leaves.
  device.PushKeys({termcodec::kKeyF3, kKeyEsc, kKeyEsc});

  EXPECT_EQ(harddisk::HardDiskCopy(path, 56), 0);

  ASSERT_FALSE(device.key_reads.empty());
  // The screen as it stood at the first key read, before F3 brought up its question.
  const testsupport::ScreenShot& first = device.key_reads.front();
  EXPECT_NE(first.Row(5).find("                    Hard disk copy                     "),
            std::string::npos);
  EXPECT_NE(first.Row(15).find("Enter full path of location for extraction of software masters:"),
            std::string::npos);
  const std::string field = first.Row(17);
  // The two brackets enclose 56 cells: the 10 characters of C:\DEFAULT and 46 spaces, 58 columns
  // in all starting at column 11.
  EXPECT_EQ(field.substr(11, 58), "[C:\\DEFAULT" + std::string(46, ' ') + "]");
  EXPECT_EQ(first.Attr(17, 12), Colors(kRed, kLightGrey));
  const std::string help = first.Row(24);
  for (const char* key : {"ENTER: validate", "Esc: cancel", "F3: exit"}) {
    EXPECT_NE(help.find(key), std::string::npos) << key;
  }
  EXPECT_TRUE(device.Shown("Do you want to exit now?"));
  EXPECT_STREQ(path, "C:\\DEFAULT");
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_F(HardDiskCopyTest, DefaultPathIsCutToTheField) {
  // 73 characters, of which 56 remain: "C:\" and 53 times X.
  const std::string long_path = "C:\\" + std::string(70, 'X');
  Load(long_path);
  // Filling the buffer with non-zero bytes makes the comparison below depend on HardDiskCopy
  // writing the terminator itself.
  std::memset(path, '?', sizeof path);
  device.PushKey(kKeyEsc);
  EXPECT_EQ(harddisk::HardDiskCopy(path, 56), 0);
  EXPECT_EQ(std::string(path), long_path.substr(0, 56));
}

TEST_F(HardDiskCopyTest, CopiesEveryDiskIntoItsSubDirectory) {
  Load("");
  TypeIntoField("c:\\soft");
  device.PushKeys({kKeyEnter, kKeyEnter /* create it */, kKeyEnter /* success message */});

  EXPECT_EQ(harddisk::HardDiskCopy(path, 56), 1);

  // The directory is made from the upper-case copy of the path, hence SOFT on the host although
  // "c:\soft" was typed.
  EXPECT_TRUE(std::filesystem::is_directory(drive_c + "/SOFT"));
  // The typed text, not the upper-case copy of the checks, leads the extractors.
  EXPECT_EQ(Destinations(), "c:\\soft\\DISK1\nc:\\soft\n");
  EXPECT_TRUE(device.Shown("The software has been successfully copied"));
  EXPECT_TRUE(device.Shown("to c:\\soft."));
  EXPECT_STREQ(path, "c:\\soft");
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_F(HardDiskCopyTest, FailedSecondDiskKeepsTheFieldOpen) {
  Load("C:\\SOFT");
  // The directory exists and is empty, so validation asks nothing and the second Enter goes to the
  // error dialog.
  tmp.MakeDir("c/SOFT");
  testsupport::EnvScope fail{"DISK2_STATUS", "1"};
  device.PushKeys({kKeyEnter, kKeyEnter /* ERROR dialog */, kKeyEsc});

  EXPECT_EQ(harddisk::HardDiskCopy(path, 56), 0);

  EXPECT_EQ(Destinations(), "C:\\SOFT\\DISK1\nC:\\SOFT\n");
  EXPECT_TRUE(device.Shown("An error occured during the file extraction."));
  EXPECT_FALSE(device.Shown("successfully copied"));
  EXPECT_EQ(device.KeysLeft(), 0u);
}

TEST_F(HardDiskCopyTest, ValidateDestinationChecksInOrder) {
  Load("");
  tmp.MakeDir("c/empty");
  tmp.WriteFile("c/full/README.TXT", "x");
  tmp.WriteFile("c/hidden/.secret", "x");
  tmp.WriteFile("c/FILE.TXT", "x");

  // A result of 1 accepts the destination and 0 refuses it; the keys answer the dialogs in the
  // order they appear.
  struct Case {
    const char* path;
    std::vector<int> keys;
    int result;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown = {};
    const char* made = nullptr;      // host directory that must exist afterwards
    const char* not_made = nullptr;  // host path that must not
  };
  // The cases share one drive C, so their order matters: the declined A\B\C\D\E\F must come before
  // the accepted one, which leaves A behind. Six levels bring up the depth warning, while the five
  // of P\Q\R\S\T go straight to the creation question.
  const std::vector<Case> cases = {
      {"", {kKeyEnter}, 0, {"No destination path specified."}},
      {"a:\\soft", {kKeyEnter}, 0, {"Invalid disk drive. Please choose a hard disk drive."}},
      {"BIN", {kKeyEnter}, 0, {"Invalid disk drive. Please choose a hard disk drive."}},
      {"\\soft",
       {kKeyEnter},
       0,
       {"The drive \\: does not respond.", "Choose a valid destination path."}},
      {"q:\\soft", {kKeyEnter}, 0, {"The drive Q: does not respond."}},
      {"c:\\a\\b\\c\\d\\e\\f",
       {kKeyEsc},
       0,
       {"The path C:\\A\\B\\C\\D\\E\\F", "may be too deep for MS-DOS.",
        "Create the directory anyway?"},
       {"does not exist"},
       nullptr,
       "A"},
      {"c:\\a\\b\\c\\d\\e\\f",
       {kKeyEnter, kKeyEnter},
       1,
       {"may be too deep for MS-DOS.", "The directory C:\\A\\B\\C\\D\\E\\F"},
       {},
       "A/B/C/D/E/F"},
      {"c:\\p\\q\\r\\s\\t",
       {kKeyEsc},
       0,
       {"The directory C:\\P\\Q\\R\\S\\T", "does not exist. Would you like to create it?"},
       {"may be too deep"},
       nullptr,
       "P"},
      {"c:\\empty", {}, 1, {}, {"is not empty"}},
      {"c:\\full",
       {kKeyEsc},
       0,
       {"Directory C:\\FULL is not empty.", "Write to this directory anyway?",
        "WARNING: files with the same names will be overwritten."}},
      {"c:\\full", {kKeyEnter}, 1, {"Directory C:\\FULL is not empty."}},
      {"c:\\hidden", {kKeyEnter}, 1, {"Directory C:\\HIDDEN is not empty."}},
      {"c:\\new\\sub", {kKeyEnter}, 1, {"The directory C:\\NEW\\SUB"}, {}, "NEW/SUB"},
      {"c:\\file.txt\\sub",
       {kKeyEnter, kKeyEnter},
       0,
       {"The path C:\\FILE.TXT\\SUB", "cannot be created."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("path \"") + c.path + "\"");
    // A new device for each case keeps the text and keys of one case from counting in the next.
    RecordingDevice dialogs;
    for (int key : c.keys) dialogs.PushKey(key);

    EXPECT_EQ(harddisk::ValidateDestination(c.path), c.result);

    for (const auto& text : c.shown) EXPECT_TRUE(dialogs.Shown(text)) << text;
    for (const auto& text : c.not_shown) EXPECT_FALSE(dialogs.Shown(text)) << text;
    if (c.made) {
      EXPECT_TRUE(std::filesystem::is_directory(drive_c + "/" + c.made));
    }
    if (c.not_made) {
      EXPECT_FALSE(std::filesystem::exists(drive_c + "/" + c.not_made));
    }
    // A key left over means that an expected dialog never asked for it.
    EXPECT_EQ(dialogs.KeysLeft(), 0u);
  }
}

TEST_F(HardDiskCopyTest, NotEmptyWarningIsLightGreyOnRed) {
  Load("");
  tmp.WriteFile("c/full/README.TXT", "x");
  // Esc declines to write into the directory, hence the result 0; the warning's colours can still
  // be looked up afterwards.
  device.PushKey(kKeyEsc);
  EXPECT_EQ(harddisk::ValidateDestination("C:\\FULL"), 0);
  EXPECT_EQ(device.AttributeOf("Directory C:\\FULL is not empty."), Colors(kLightGrey, kRed));
}

}  // namespace
