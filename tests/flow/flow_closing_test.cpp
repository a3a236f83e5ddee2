// After a delivery: the readme messages and the offer to start the installation program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "../support/temp_dir.h"
#include "flow/closing_messages.h"
#include "screens/texts.h"
#include "tests/flow/flow_test_helpers.h"
#include "tests/support/screen_names.h"

namespace {

using namespace testsupport::cells;

using flowtest::Key;
using flowtest::RecordingDevice;
using testsupport::EnvScope;
using testsupport::TempDir;

// Drives the steps that follow a delivery, FinishHardDiskCopy and ShowDisketteReadme, with
// scripted keys and checks the screens they show. A test first prepares the global data file
// records and a temporary directory that serves as drive C:, then pushes its keys and makes the
// call. The device keeps a picture of the screen for each key read, so key_reads[i] is what stood
// there when key i was taken. Where an installation program is started the process ends, so those
// tests are death tests.
const char* const kQuestion = "Do you want to install Test Product now?";

// Members are built in declaration order, so drive has to stay above drive_c, which takes its
// path. The directory is destroyed last.
struct Sandbox {
  TempDir drive{"flow-closing"};
  EnvScope drive_c{"DERVANTO_DRIVE_C", drive.path()};
  EnvScope current{"DERVANTO_CURRENT_DRIVE", "C"};
};

// The load comes first because the fields are then overwritten in the records it fills. DiskTable
// is indexed from 1; disk 2 gets a directory of its own, so a search beyond disk 1 would show.
void SetInstallAndReadme(const char* install, const char* readme, const char* sub_dir) {
  flowtest::LoadDescription(2);
  records::SetFieldText(datafile::Description.InstallFile, install);
  records::SetFieldText(datafile::Description.ReadmeFile, readme);
  records::SetFieldText(datafile::DiskTable[1]->DstSubDir, sub_dir);
  records::SetFieldText(datafile::DiskTable[2]->DstSubDir, "OTHER");
}

TEST(FlowClosing, InstallQuestionNoThenTheReadmeMessage) {
  Sandbox box;
  box.drive.WriteFile("SOFT/PROG/INSTALL.SH", "#!/bin/sh\n", 0755);
  SetInstallAndReadme("INSTALL.SH", "READ%d.TXT", "PROG");
  RecordingDevice device;
  // The first two keys answer the question, n selecting No and ENTER confirming it. The last ENTER
  // closes the readme message, which makes key_reads[2] its picture.
  device.PushKeys({Key('n'), termcodec::kKeyEnter, termcodec::kKeyEnter});
  quenby::FinishHardDiskCopy("C:\\SOFT");
  EXPECT_EQ(device.KeysLeft(), 0u);
  ASSERT_EQ(device.key_reads.size(), 3u);
  EXPECT_TRUE(device.key_reads[0].Shows(kQuestion));
  EXPECT_TRUE(device.key_reads[0].Row(11).find("Dervanto") != std::string::npos);
  EXPECT_TRUE(device.key_reads[2].Shows("Please read the file \"READ%d.TXT\" located in PROG "));
  EXPECT_TRUE(device.key_reads[2].Shows("for instructions on how to install the software."));
  EXPECT_EQ(device.key_reads[2].Attr(13, 40), Colors(kLightGrey, kBlue));
}

TEST(FlowClosing, WhenTheQuestionIsNotAsked) {
  struct Case {
    const char* name;
    const char* install;
    const char* readme;
    const char* sub_dir;
    int keys;  // the readme message's ENTER, if any
  };
  const Case cases[] = {
      {"InstallFile empty", "", "README.TXT", "PROG", 1},
      {"InstallFile not in disk 1's directory", "SETUP.SH", "README.TXT", "PROG", 1},
      {"only disk 1's directory is searched", "OTHER.SH", "README.TXT", "PROG", 1},
      {"no readme: nothing more", "", "", "PROG", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    // This file exists and is executable, but under disk 2's directory. The OTHER.SH case must
    // look for SOFT/PROG/OTHER.SH, find nothing and go on without the question.
    box.drive.WriteFile("SOFT/OTHER/OTHER.SH", "#!/bin/sh\n", 0755);
    box.drive.MakeDir("SOFT/PROG");
    SetInstallAndReadme(c.install, c.readme, c.sub_dir);
    RecordingDevice device;
    for (int i = 0; i < c.keys; ++i) device.PushKey(termcodec::kKeyEnter);
    quenby::FinishHardDiskCopy("C:\\SOFT");
    EXPECT_EQ(device.KeysLeft(), 0u);
    // The reads are counted too, because in the case without keys KeysLeft is 0 from the start and
    // proves nothing.
    ASSERT_EQ(device.key_reads.size(), static_cast<std::size_t>(c.keys));
    for (const auto& shot : device.key_reads) EXPECT_FALSE(shot.Shows(kQuestion));
  }
}

TEST(FlowClosing, EmptySubDirectoryMeansTheDestinationItself) {
  Sandbox box;
  box.drive.WriteFile("SOFT/INSTALL.SH", "#!/bin/sh\n", 0755);
  SetInstallAndReadme("INSTALL.SH", "README.TXT", "");
  RecordingDevice device;
  device.PushKeys({termcodec::kKeyEsc, termcodec::kKeyEnter});
  quenby::FinishHardDiskCopy("C:\\SOFT\\");
  EXPECT_TRUE(device.key_reads[0].Shows(kQuestion));
  // Two spaces in a row: the empty directory name stands between them.
  EXPECT_TRUE(device.key_reads[1].Shows("Please read the file \"README.TXT\" located in  "));
}

TEST(FlowClosing, ASetWithoutDisksHasNoSubDirectory) {
  Sandbox box;
  box.drive.WriteFile("SOFT/INSTALL.SH", "#!/bin/sh\n", 0755);
  // With no disks there is no DiskTable[1] to take a directory from, so the program is looked for
  // in SOFT itself.
  flowtest::LoadDescription(0);
  records::SetFieldText(datafile::Description.InstallFile, "INSTALL.SH");
  RecordingDevice device;
  device.PushKey(termcodec::kKeyEsc);
  quenby::FinishHardDiskCopy("C:\\SOFT");
  EXPECT_TRUE(device.key_reads[0].Shows(kQuestion));
}

TEST(FlowClosing, DisketteReadme) {
  flowtest::LoadDescription(1);
  {
    RecordingDevice device;
    quenby::ShowDisketteReadme();  // no readme: no message, no key read
    EXPECT_TRUE(device.key_reads.empty());
  }
  records::SetFieldText(datafile::Description.ReadmeFile, "READ 100%.TXT");
  RecordingDevice device;
  device.PushKey(termcodec::kKeyEnter);
  quenby::ShowDisketteReadme();
  ASSERT_EQ(device.key_reads.size(), 1u);
  EXPECT_TRUE(
      device.key_reads[0].Shows("Please read the file \"READ 100%.TXT\" located on disk #1 "));
}

TEST(FlowClosingDeathTest, YesStartsTheInstallationProgramInPlaceOfThisOne) {
  Sandbox box;
  const std::string marker = box.drive / "started";
  // The script leaves two traces that outlast the child process of the death test: its argument
  // count in the marker file, and exit status 7, which can only come from the script.
  box.drive.WriteFile("SOFT/PROG/INSTALL.SH", "#!/bin/sh\necho \"$#\" > '" + marker + "'\nexit 7\n",
                      0755);
  SetInstallAndReadme("INSTALL.SH", "README.TXT", "PROG");
  EXPECT_EXIT(
      {
        RecordingDevice device;
        device.PushKey(termcodec::kKeyEnter);
        quenby::FinishHardDiskCopy("C:\\SOFT");
      },
      testing::ExitedWithCode(7), "");
  // Started with no arguments of its own.
  EXPECT_EQ(testsupport::ReadFile(marker).value_or("missing"), "0\n");
}

// Tells on standard error, when the exit routine ends the console, which explanation of a
// failed start the ERROR dialog gave.
class SpawnErrorDevice : public RecordingDevice {
 public:
  // The dialog is seen only in the child process, so the result travels through standard error,
  // which EXPECT_EXIT matches. It is 1 only if both lines of the explanation were shown.
  void Shutdown() override {
    std::fprintf(stderr, "not-executable=%d\n",
                 Shown("The specified file is not executable") &&
                     Shown("or has an invalid executable-file format."));
  }
};

TEST(FlowClosingDeathTest, AFailedStartIsExplainedAndEndsWithStatusOne) {
  Sandbox box;
  box.drive.WriteFile("SOFT/PROG/INSTALL.SH", "not a program\n", 0644);
  SetInstallAndReadme("INSTALL.SH", "README.TXT", "PROG");
  EXPECT_EXIT(
      {
        SpawnErrorDevice device;
        device.PushKeys({termcodec::kKeyEnter, termcodec::kKeyEnter});
        quenby::FinishHardDiskCopy("C:\\SOFT");
      },
      testing::ExitedWithCode(1), "not-executable=1");
}

}  // namespace
