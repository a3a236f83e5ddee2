// The master diskette screens and the formatting, on floppy slots backed by image files
// in a temporary directory, with the real FORMAT.COM (or a wrapper script around it that
// records its arguments or misbehaves on purpose).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "datafile/datafile.h"
#include "diskettes/diskettes.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::EnvScope;
using testsupport::TempDir;

std::string BinDir() {
  const char* dir = std::getenv("DERVANTO_BIN_DIR");
  return dir ? dir : DERVANTO_BIN_DIR;
}

int Run(const std::string& command) { return std::system(command.c_str()); }

// A slot A: at <tmp>/A.img, FORMAT.COM found through PATH in <tmp>/bin, TMP in <tmp>/tmp.
class FormatDisketteTest : public ::testing::Test {
 protected:
  FormatDisketteTest()
      : slot_(tmp_ / "A.img"),
        drive_a_("DERVANTO_DRIVE_A", slot_),
        drive_b_("DERVANTO_DRIVE_B", std::nullopt),
        path_("PATH", tmp_.MakeDir("bin") + ":/usr/bin:/bin"),
        tmpdir_("TMP", tmp_.MakeDir("tmp")) {}

  // FORMAT.COM on PATH: a script that records its arguments, runs `before`, the real
  // format command (unless `run_real` is false) and then `after`.
  void InstallFormat(const std::string& after = "", bool run_real = true,
                     const std::string& before = "") {
    std::string script = "#!/bin/sh\nprintf '%s|' \"$@\" > '" + (tmp_ / "args") + "'\n" + before +
                         "\n";
    if (run_real) script += "'" + BinDir() + "/FORMAT.COM' \"$@\" || exit $?\n";
    script += after + "\nexit 0\n";
    tmp_.WriteFile("bin/FORMAT.COM", script, 0755);
  }
  std::string RecordedArgs() { return testsupport::ReadFile(tmp_ / "args").value_or(""); }

  // Puts a new diskette in the slot: a copy of `image` under a fresh inode.
  void InsertCopyOf(const std::string& image) {
    ASSERT_EQ(Run("cp '" + image + "' '" + slot_ + ".new' && mv '" + slot_ + ".new' '" + slot_ + "'"), 0);
  }
  void InsertBlank() { tmp_.WriteFile("A.img", ""); }

  int Format(bool bootable = false) {
    return diskettes::FormatDiskette('A', "MYLABEL", bootable ? 1 : 0, 1);
  }

  TempDir tmp_{"diskettes"};
  std::string slot_;
  EnvScope drive_a_, drive_b_, path_, tmpdir_;
  platform::HeadlessDevice device_;
};

TEST(FormatArgumentsTest, CommandTailHasTwoBlanksWhereASwitchIsMissing) {
  struct Case {
    bool quick, bootable;
    const char* label;
    const char* tail;
  } cases[] = {
      {true, false, "LBL", "A: /F:1.44 /U /Q  /V:\"LBL\""},
      {false, false, "LBL", "A: /F:1.44 /U   /V:\"LBL\""},
      {false, true, "LBL", "A: /F:1.44 /U  /S /V:\"LBL\""},
      {true, true, "", "A: /F:1.44 /U /Q /S /V:\"\""},
      {true, false, "TWELVECHARSX", "A: /F:1.44 /U /Q  /V:\"TWELVECHARS\""},  // cut to 11
  };
  for (const Case& c : cases) {
    const auto args = diskettes::FormatArguments('A', c.label, c.quick, c.bootable);
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "FORMAT.COM");
    EXPECT_EQ(diskettes::CommandTail(args), c.tail);
  }
}

TEST_F(FormatDisketteTest, DriveChecksComeFirst) {
  EXPECT_EQ(diskettes::FormatDiskette('C', "X", 0, 1), diskettes::kBadDriveLetter);
  EXPECT_EQ(diskettes::FormatDiskette('b', "X", 0, 1), diskettes::kNotDrive144);
  EXPECT_EQ(diskettes::IsDrive144(0), 1);
  EXPECT_EQ(diskettes::IsDrive144(1), 0);
}

TEST_F(FormatDisketteTest, EmptySlotHasNoDiskette) {
  InstallFormat();
  EXPECT_EQ(Format(), diskettes::kNoDiskette);
  EXPECT_EQ(RecordedArgs(), "");  // the format command never ran
}

TEST_F(FormatDisketteTest, NewDisketteGetsAFullFormatThenTheLeftDisketteIsRefused) {
  InstallFormat();
  InsertBlank();
  ASSERT_EQ(Format(), diskettes::kFormatted);
  EXPECT_EQ(RecordedArgs(), "A:|/F:1.44|/U|||/V:\"MYLABEL\"|");
  EXPECT_EQ(device_.RowText(1, 1, 80).find("Format Disk."), 0u);
  EXPECT_EQ(Run("MTOOLS_SKIP_CHECK=1 mdir -i '" + slot_ + "' :: >/dev/null 2>&1"), 0);
  // The diskette just made is still in the drive.
  EXPECT_EQ(Format(), diskettes::kAlreadyUsed);
}

TEST_F(FormatDisketteTest, FormattedDisketteGetsAQuickFormat) {
  InstallFormat();
  InsertBlank();
  ASSERT_EQ(Format(), diskettes::kFormatted);
  InsertCopyOf(slot_);
  ASSERT_EQ(Format(true), diskettes::kFormatted) << RecordedArgs();
  EXPECT_EQ(RecordedArgs(), "A:|/F:1.44|/U|/Q|/S|/V:\"MYLABEL\"|");
}

TEST_F(FormatDisketteTest, WriteProtectedFormattedDisketteIsRefusedBeforeFormatting) {
  InstallFormat();
  InsertBlank();
  ASSERT_EQ(Format(), diskettes::kFormatted);
  InsertCopyOf(slot_);
  ASSERT_EQ(chmod(slot_.c_str(), 0444), 0);
  ASSERT_EQ(Run("rm -f '" + (tmp_ / "args") + "'"), 0);
  EXPECT_EQ(Format(), diskettes::kWriteProtected);
  EXPECT_EQ(RecordedArgs(), "");
}

TEST_F(FormatDisketteTest, FailuresAfterTheFormatCommandRan) {
  struct Case {
    const char* name;
    std::string after;
    bool run_real;
    int expected;
  } cases[] = {
      {"command fails", "exit 1", false, diskettes::kFormatFailed},
      {"swapped while formatting",
       "cp '" + slot_ + "' '" + slot_ + ".x' && mv '" + slot_ + ".x' '" + slot_ + "'", true,
       diskettes::kSwappedWhileFormatting},
      {"too little room left",
       "head -c 400000 /dev/zero > '" + (tmp_ / "BIG") + "' && MTOOLS_SKIP_CHECK=1 mcopy -i '" +
           slot_ + "' '" + (tmp_ / "BIG") + "' ::BIG",
       true, diskettes::kFormatFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFormat(c.after, c.run_real);
    InsertBlank();
    EXPECT_EQ(Format(), c.expected);
  }
}

TEST_F(FormatDisketteTest, MissingFormatCommandIsReportedAndTheResponseFileRemoved) {
  InsertBlank();  // no FORMAT.COM in <tmp>/bin, none in /usr/bin or /bin
  EXPECT_EQ(Format(), diskettes::kFormatCommandMissing);
  EXPECT_EQ(Run("[ -z \"$(ls -A '" + (tmp_ / "tmp") + "')\" ]"), 0);
}

TEST_F(FormatDisketteTest, ResponseFileAnswersTheFormatCommand) {
  InstallFormat("", false, "cat > '" + (tmp_ / "answers") + "'");
  InsertBlank();
  Format();
  EXPECT_EQ(testsupport::ReadFile(tmp_ / "answers").value_or("?"), "\r\nn\r\n");
}

// The diskette loop and the drive screen, with the disks given here.
class DisketteSetTest : public FormatDisketteTest {
 protected:
  void SetDisks(int count) {
    datafile::Description = {};
    datafile::Description.NbDisks = static_cast<std::uint8_t>(count);
    datafile::SetFieldText(datafile::Description.Version, "V1.0");
    datafile::SetFieldText(datafile::Description.DateCode, "3535");
    datafile::SetFieldText(datafile::Description.CopyrightLine, "(C) Copyright Test");
    for (int k = 1; k <= count; ++k) {
      auto record = std::make_unique<datafile::DiskRecord>();
      *record = {};
      record->DiskId = static_cast<std::uint8_t>(k);
      datafile::SetFieldText(record->Title, "DISK TITLE");
      datafile::SetFieldText(record->SubTitle, "Sub");
      datafile::SetFieldText(record->DiskRef, "REF-1");
      datafile::DiskTable[k] = std::move(record);
    }
  }
  ~DisketteSetTest() override {
    for (auto& entry : datafile::DiskTable) entry.reset();
    datafile::Description = {};
  }
};

TEST_F(DisketteSetTest, NoDisksMeansNothingToDo) {
  SetDisks(0);
  EXPECT_EQ(diskettes::CreateDisketteSet('A'), 1);
  EXPECT_EQ(device_.KeysLeft(), 0u);
}

TEST_F(DisketteSetTest, OmittingEveryDiskCompletesTheSetWithoutFormatting) {
  InstallFormat();
  SetDisks(2);
  // Disk 1: Esc; disk 2: the hotkey m highlights "oMit this diskette", ENTER confirms it.
  device_.PushKeys({platform::kKeyEsc, platform::KeyForCharacter('m'), platform::kKeyEnter});
  EXPECT_EQ(diskettes::CreateDisketteSet('B'), 1);
  EXPECT_EQ(RecordedArgs(), "");
}

// Keeps the screen as it was at the first key read: the label under the insert dialog.
class SnapshotDevice : public platform::HeadlessDevice {
 public:
  int ReadKey(const platform::TextScreen& screen) override {
    if (!taken_) {
      cells_ = screen.Cells();
      taken_ = true;
    }
    return HeadlessDevice::ReadKey(screen);
  }
  std::string Row(int row, int from, int to) const {
    std::string text;
    for (int column = from; column <= to; ++column)
      text += static_cast<char>(cells_[((row - 1) * 80 + column - 1) * 2]);
    return text;
  }

 private:
  platform::ScreenCells cells_{};
  bool taken_ = false;
};

TEST_F(DisketteSetTest, LabelWindowAndInsertPromptShowTheDisk) {
  SetDisks(2);
  SnapshotDevice snapshot;
  snapshot.PushKeys({platform::kKeyEsc, platform::kKeyEsc});
  EXPECT_EQ(diskettes::CreateDisketteSet('B'), 1);
  // The label: width 53 from its second line, so the text starts in column 13.
  EXPECT_EQ(snapshot.Row(15, 18, 63), "The label on disk #1 should be the following:");
  EXPECT_EQ(snapshot.Row(17, 35, 44), "DISK TITLE");
  EXPECT_EQ(snapshot.Row(18, 13, 65),
            "Sub" + std::string(29 + 8, ' ') + "Rev. " + "    V1.0");
  EXPECT_EQ(snapshot.Row(19, 13, 65), "Disk Capacity 1.44 Mb" + std::string(28, ' ') + "3535");
  EXPECT_EQ(snapshot.Row(20, 13, 17), "REF-1");
  EXPECT_EQ(snapshot.Row(21, 13, 30), "(C) Copyright Test");
  EXPECT_EQ(snapshot.Row(23, 30, 49), "All rights reserved.");
  // The insert dialog over it, from row 7.
  EXPECT_NE(snapshot.Row(9, 1, 80).find("Insert a new 1.44 Mb floppy disk in drive B:"),
            std::string::npos);
  EXPECT_NE(snapshot.Row(10, 1, 80).find("to create the disk #1/2..."), std::string::npos);
  EXPECT_NE(snapshot.Row(12, 1, 80).find("oMit this diskette"), std::string::npos);
}

TEST_F(DisketteSetTest, ChooseFloppyDriveEscReturnsZeroAndBIsRefusedWhenAbsent) {
  SetDisks(1);
  // lower-case b selects B (same scan code), ENTER: B is not a 1.44 Mb drive, the ERROR
  // dialog is closed with ENTER, Esc leaves.
  device_.PushKeys({platform::KeyForCharacter('b'), platform::kKeyEnter, platform::kKeyEnter});
  device_.PushKey(platform::kKeyEsc);
  EXPECT_EQ(diskettes::ChooseFloppyDrive(), 0);
  EXPECT_NE(device_.RowText(16).find("[B]"), std::string::npos);
}

}  // namespace
