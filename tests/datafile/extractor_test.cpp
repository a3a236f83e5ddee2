// Running a disk's payload: the window, the arguments, the reports of its end, and the
// replacement of this program by another.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/datafile.h"
#include "platform/headless/headless.h"
#include "termcodec/keys.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/program_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A payload that logs its arguments one per line and ends as EXTRACTOR_STATUS says.
constexpr const char* kFakePayload =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$EXTRACTOR_LOG\"\n"
    "[ \"$EXTRACTOR_STATUS\" = kill ] && kill -KILL $$\n"
    "exit ${EXTRACTOR_STATUS:-0}\n";

// Puts the fake payload at c/~TMP0000/DISK1.EXE, where RunExtractor looks for
// C:\~TMP0000\DISK1.EXE, and sets WorkDir by hand, so the tests need no UnpackPayloads before it.
// The script learns where to log and how to end from environment variables.
class ExtractorTest : public apptest::DriveCTest {
 protected:
  ExtractorTest() : DriveCTest("extractor") {}

  testsupport::EnvScope log{"EXTRACTOR_LOG", tmp / "args.log"};
  std::string payload;

  void SetUp() override {
    testsupport::DataFileRecipe recipe;
    for (const char* name : {"DISK1.EXE", "DISK2.EXE"}) {
      testsupport::MakerDisk disk;
      disk.FileName = name;
      recipe.disks.push_back(disk);
    }
    ASSERT_TRUE(apptest::LoadProgram(tmp / "PROGRAM", recipe));
    datafile::WorkDir = "C:\\~TMP0000";
    payload = tmp.WriteFile("c/~TMP0000/DISK1.EXE", kFakePayload, 0700);
  }
  void TearDown() override { datafile::WorkDir.clear(); }

  // A payload that never ran leaves no log, which "(none)" keeps apart from a run with an empty
  // log.
  std::string Arguments() const {
    return testsupport::ReadFile(tmp / "args.log").value_or("(none)");
  }
};

TEST_F(ExtractorTest, ShowsItsWindowPassesTheArgumentsAndRestoresTheScreen) {
  const termcodec::ScreenCells before = platform::Screen().Cells();

  EXPECT_EQ(datafile::RunExtractor(0, "A:\\"), 1);

  // printf repeats its format for each argument, so three lines mean three arguments, with the
  // destination as the last.
  EXPECT_EQ(Arguments(), "-d\n-o\nA:\\\n");
  EXPECT_EQ(device.Suspends(), 1);
  // The screen and the cursor as the payload got them.
  const testsupport::ScreenShot at_start =
      device.suspended.empty() ? testsupport::ScreenShot{} : device.suspended.back();
  EXPECT_NE(at_start.Text().find("Disk #1/2. Extraction in progress. Please wait..."),
            std::string::npos);
  EXPECT_NE(at_start.Text().find("Running: C:\\~TMP0000\\DISK1.EXE -d -o A:\\"), std::string::npos);
  EXPECT_EQ(at_start.row, 5);
  EXPECT_EQ(at_start.column, 1);
  EXPECT_EQ(platform::Screen().Cells(), before);
}

TEST_F(ExtractorTest, DestinationWithoutDriveGetsTheCurrentDrive) {
  testsupport::EnvScope d{"DERVANTO_DRIVE_D", tmp.MakeDir("d")};
  testsupport::EnvScope on_d{"DERVANTO_CURRENT_DRIVE", "D"};
  // A destination with a root but no letter: with D current, \SOFT must reach the payload as
  // D:\SOFT.
  EXPECT_EQ(datafile::RunExtractor(0, "\\SOFT"), 1);
  EXPECT_EQ(Arguments(), "-d\n-o\nD:\\SOFT\n");
}

TEST_F(ExtractorTest, EndStatusesAreReported) {
  struct Case {
    const char* status;
    const char* message;
  };
  // The script exits with the status it is given; "kill" makes it end itself with SIGKILL, so
  // there is no exit status and the message is that of status 1.
  const Case cases[] = {
      {"50", "The disk C: is full. Please free some space"},
      {"1", "An error occured during the file extraction."},
      {"3", "Check that your system has enough disk space."},
      {"kill", "An error occured during the file extraction."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    testsupport::RecordingDevice watcher;
    testsupport::EnvScope status{"EXTRACTOR_STATUS", c.status};
    // The key has to be queued before the call, which returns only after its dialog has been
    // answered; KeysLeft below then proves that a dialog took it.
    watcher.PushKey(termcodec::kKeyEnter);
    EXPECT_EQ(datafile::RunExtractor(0, "C:\\SOFT\\DISK1"), 0);
    EXPECT_TRUE(watcher.Shown(c.message));
    EXPECT_EQ(watcher.KeysLeft(), 0u);
  }
}

TEST_F(ExtractorTest, PayloadsThatCannotStartAreReported) {
  struct Case {
    const char* what;
    const char* contents;  // nullptr: no file at all
    unsigned mode;
    const char* message;
  };
  // The number in brackets is the errno of the failed start: 2 is ENOENT, 8 is ENOEXEC for a file
  // with neither a #! line nor a binary format. The third case has runnable contents but no
  // execute bit, and gets another message.
  const Case cases[] = {
      {"missing", nullptr, 0, "Free some memory and retry later (2)."},
      {"not a program", "just some bytes\n", 0700, "Free some memory and retry later (8)."},
      {"not executable", kFakePayload, 0644, "Unable to start the DOS process."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(payload);
    if (c.contents) tmp.WriteFile("c/~TMP0000/DISK1.EXE", c.contents, c.mode);
    testsupport::RecordingDevice watcher;
    watcher.PushKey(termcodec::kKeyEnter);
    EXPECT_EQ(datafile::RunExtractor(0, "C:\\SOFT"), 0);
    EXPECT_TRUE(watcher.Shown(c.message));
    EXPECT_FALSE(std::filesystem::exists(tmp / "args.log"));
  }
}

TEST_F(ExtractorTest, NoWorkDirectoryNeverSearchesPath) {
  // A program of the payload's name in PATH must not be started in its place.
  const std::string bin = tmp.MakeDir("bin");
  tmp.WriteFile("bin/DISK1.EXE", kFakePayload, 0755);
  testsupport::EnvScope path{"PATH", bin + ":/usr/bin:/bin"};
  // With no directory to put in front, the bare name DISK1.EXE could be looked up in PATH, where
  // bin now comes first; the start must fail with ENOENT (2) instead.
  datafile::WorkDir.clear();
  device.PushKey(termcodec::kKeyEnter);
  EXPECT_EQ(datafile::RunExtractor(0, "C:\\SOFT"), 0);
  EXPECT_TRUE(device.Shown("Free some memory and retry later (2)."));
  EXPECT_FALSE(std::filesystem::exists(tmp / "args.log"));
}

TEST_F(ExtractorTest, ExecProgramReplacesThisProgram) {
  tmp.WriteFile("c/SOFT/INSTALL.EXE", "#!/bin/sh\nexit 7\n", 0755);
  // EXPECT_EXIT runs the call in a child process, so the test program itself is not replaced; the
  // 7 is the script's own exit status.
  EXPECT_EXIT((void)datafile::ExecProgram({"C:\\SOFT\\INSTALL.EXE"}), ::testing::ExitedWithCode(7),
              "");

  // Cleared so that ENOENT below is known to come from this call, which returns only on failure.
  errno = 0;
  EXPECT_EQ(datafile::ExecProgram({"C:\\SOFT\\MISSING.EXE"}), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
