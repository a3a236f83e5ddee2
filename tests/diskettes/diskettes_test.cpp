// The master diskette screens and the formatting, on floppy slots backed by image files
// in a temporary directory, with the real FORMAT.COM (or a wrapper script around it that
// records its arguments or misbehaves on purpose).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datafile/datafile.h"
#include "diskettes/diskettes.h"
#include "platform/floppy_slot.h"
#include "platform/headless/headless.h"
#include "termcodec/keys.h"
#include "tests/support/bin_dir.h"
#include "tests/support/recording_device.h"
#include "tests/support/run_program.h"
#include "tests/support/screen_names.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testsupport::cells;

using testsupport::EnvScope;
using testsupport::TempDir;

namespace fs = std::filesystem;
using testsupport::BinDir;

// Whether a folder holds nothing (or is not there).
bool NothingIn(const std::string& folder) {
  std::error_code error;
  return fs::is_empty(folder, error) || error;
}

// The root directory listing of an image, by mtools: its status and its output.
testsupport::ProgramRun Mdir(const std::string& image) {
  EnvScope skip_check("MTOOLS_SKIP_CHECK", "1");
  return testsupport::RunProgram({"mdir", "-i", image, "::"});
}

// A slot A: at <tmp>/A.img, FORMAT.COM found through PATH in <tmp>/bin, TMP in <tmp>/tmp.
class FormatDisketteTest : public ::testing::Test {
 protected:
  FormatDisketteTest()
      : slot_(tmp_ / "A.img"),
        drive_a_("DERVANTO_DRIVE_A", slot_),
        drive_b_("DERVANTO_DRIVE_B", std::nullopt),
        path_("PATH", tmp_.MakeDir("bin") + ":/usr/bin:/bin"),
        tmpdir_("TMP", tmp_.MakeDir("tmp")) {
    platform::floppy::ResetChangeLines();  // as at program start
  }

  // FORMAT.COM on PATH: a script that records its arguments, runs `before`, the real
  // format command (unless `run_real` is false) and then `after`.
  void InstallFormat(const std::string& after = "", bool run_real = true,
                     const std::string& before = "") {
    std::string script =
        "#!/bin/sh\nprintf '%s|' \"$@\" > '" + (tmp_ / "args") + "'\n" + before + "\n";
    if (run_real) script += "'" + BinDir() + "/FORMAT.COM' \"$@\" || exit $?\n";
    script += after + "\nexit 0\n";
    tmp_.WriteFile("bin/FORMAT.COM", script, 0755);
  }
  std::string RecordedArgs() { return testsupport::ReadFile(tmp_ / "args").value_or(""); }
  void ForgetArgs() {
    std::error_code error;
    fs::remove(tmp_ / "args", error);
    ASSERT_FALSE(error) << error.message();
  }

  // Puts a new diskette in the slot: a copy of `image` under a fresh inode.
  void InsertCopyOf(const std::string& image) {
    std::error_code error;
    fs::copy_file(image, slot_ + ".new", fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    fs::rename(slot_ + ".new", slot_, error);
    ASSERT_FALSE(error) << error.message();
  }
  void InsertBlank() { tmp_.WriteFile("A.img", ""); }

  int Format(bool bootable = false) {
    return diskettes::FormatDiskette('A', "MYLABEL", bootable ? 1 : 0, 1);
  }

  TempDir tmp_{"diskettes"};
  std::string slot_;
  EnvScope drive_a_, drive_b_, path_, tmpdir_;
  testsupport::RecordingDevice device_;  // the screen at every key read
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
      // 12 and 13 characters fit the label argument whole; a longer label is cut to 11.
      {true, false, "TWELVECHARSX", "A: /F:1.44 /U /Q  /V:\"TWELVECHARSX\""},
      {true, false, "THIRTEEN CHAR", "A: /F:1.44 /U /Q  /V:\"THIRTEEN CHAR\""},
      {true, false, "FOURTEEN CHARS", "A: /F:1.44 /U /Q  /V:\"FOURTEEN CH\""},
  };
  for (const Case& c : cases) {
    const auto args = diskettes::FormatArguments('A', c.label, c.quick, c.bootable);
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "FORMAT.COM");
    EXPECT_EQ(diskettes::CommandTail(args), c.tail);
  }
  EXPECT_EQ(diskettes::CommandTail(diskettes::FormatArguments('B', "X", true, false)),
            "B: /F:1.44 /U /Q  /V:\"X\"");
}

TEST_F(FormatDisketteTest, DriveChecksComeFirst) {
  EXPECT_EQ(diskettes::FormatDiskette('C', "X", 0, 1), diskettes::kBadDriveLetter);
  EXPECT_EQ(diskettes::FormatDiskette('b', "X", 0, 1), diskettes::kNotDrive144);
  EXPECT_EQ(diskettes::IsDrive144(0), 1);  // a slot that is set, even without a diskette
  EXPECT_EQ(diskettes::IsDrive144(1), 0);  // B: is not set
  EXPECT_EQ(diskettes::IsDrive144(2), 0);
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
  EXPECT_EQ(Mdir(slot_).status, 0);
  // The diskette just made is still in the drive: refused before anything runs.
  ForgetArgs();
  EXPECT_EQ(Format(), diskettes::kAlreadyUsed);
  EXPECT_EQ(RecordedArgs(), "");
}

// The format command's dialogue goes to the null device and it says nothing on standard
// error when it succeeds: the terminal (our standard error) stays untouched.
TEST_F(FormatDisketteTest, ASuccessfulFormatWritesNothingToTheTerminal) {
  InstallFormat();
  InsertBlank();
  const std::string captured = tmp_ / "terminal";
  std::fflush(stderr);
  const int saved = dup(2);
  ASSERT_GE(saved, 0);
  const int sink = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(sink, 0);
  ASSERT_EQ(dup2(sink, 2), 2);
  close(sink);
  const int result = diskettes::FormatDiskette('A', "THIRTEEN CHAR", 0, 1);
  dup2(saved, 2);
  close(saved);
  ASSERT_EQ(result, diskettes::kFormatted);
  EXPECT_EQ(RecordedArgs(), "A:|/F:1.44|/U|||/V:\"THIRTEEN CHAR\"|");
  EXPECT_EQ(testsupport::ReadFile(captured).value_or("?"), "");
}

TEST_F(FormatDisketteTest, FormattedDisketteGetsAQuickFormat) {
  tmp_.WriteFile("sys/IO.SYS", "io");
  tmp_.WriteFile("sys/MSDOS.SYS", "dos");
  EnvScope system_files("DERVANTO_SYSTEM_FILES", tmp_ / "sys");
  InstallFormat();
  InsertBlank();
  ASSERT_EQ(Format(), diskettes::kFormatted);
  InsertCopyOf(slot_);
  ASSERT_EQ(Format(true), diskettes::kFormatted) << RecordedArgs();
  EXPECT_EQ(RecordedArgs(), "A:|/F:1.44|/U|/Q|/S|/V:\"MYLABEL\"|");
  EXPECT_NE(device_.RowText(1).find("QuickFormat System Disk."), std::string::npos);
}

// The tests run as root, for whom a 0444 file is still writable: the missing write bits
// are the write-protect tab all the same.
TEST_F(FormatDisketteTest, WriteProtectedFormattedDisketteIsRefusedBeforeFormatting) {
  InstallFormat();
  InsertBlank();
  ASSERT_EQ(Format(), diskettes::kFormatted);
  InsertCopyOf(slot_);
  ASSERT_EQ(chmod(slot_.c_str(), 0444), 0);
  const auto before = testsupport::ReadFile(slot_);
  ForgetArgs();
  EXPECT_EQ(Format(), diskettes::kWriteProtected);
  EXPECT_EQ(RecordedArgs(), "");
  EXPECT_EQ(testsupport::ReadFile(slot_), before);
}

// An unformatted diskette has no boot sector to read back, but its write protection is
// found all the same, before the format command runs; unprotected, the test writes nothing.
TEST_F(FormatDisketteTest, WriteProtectedNewDisketteIsRefusedBeforeFormatting) {
  InstallFormat();
  InsertBlank();
  ASSERT_EQ(chmod(slot_.c_str(), 0444), 0);
  EXPECT_EQ(Format(), diskettes::kWriteProtected);
  EXPECT_EQ(RecordedArgs(), "");
  EXPECT_EQ(testsupport::ReadFile(slot_), "");
  ASSERT_EQ(chmod(slot_.c_str(), 0644), 0);
  EXPECT_EQ(Format(), diskettes::kFormatted);
  EXPECT_EQ(RecordedArgs(), "A:|/F:1.44|/U|||/V:\"MYLABEL\"|");
}

// A diskette that was only examined is still new when the user retries, as on a PC where
// the user takes it out to fix the problem and puts it back.
TEST_F(FormatDisketteTest, ADisketteNothingWasWrittenToIsStillNewAtTheRetry) {
  struct Case {
    const char* what;
    std::function<void()> before;  // after a formatted diskette goes in
    int first;
    std::function<void()> fix;
  };
  const Case cases[] = {
      {"write-protected, then unprotected", [this] { ASSERT_EQ(chmod(slot_.c_str(), 0444), 0); },
       diskettes::kWriteProtected, [this] { ASSERT_EQ(chmod(slot_.c_str(), 0644), 0); }},
      {"format command missing, then put back",
       [this] { unlink((tmp_ / "bin/FORMAT.COM").c_str()); }, diskettes::kFormatCommandMissing,
       [this] { InstallFormat(); }},
      {"format command fails once, then works", [this] { InstallFormat("", false, "exit 1"); },
       diskettes::kFormatFailed, [this] { InstallFormat(); }},
      {"slot removed, then a diskette put back",
       [this] { ASSERT_EQ(rename(slot_.c_str(), (tmp_ / "out.img").c_str()), 0); },
       diskettes::kNoDiskette, [this] { InsertCopyOf(tmp_ / "out.img"); }},
  };
  InstallFormat();
  InsertBlank();
  ASSERT_EQ(Format(), diskettes::kFormatted);
  const std::string made = tmp_ / "made.img";
  std::error_code copy_error;
  fs::copy_file(slot_, made, fs::copy_options::overwrite_existing, copy_error);
  ASSERT_FALSE(copy_error) << copy_error.message();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallFormat();
    InsertCopyOf(made);
    c.before();
    EXPECT_EQ(Format(), c.first);
    EXPECT_EQ(Format(), c.first);  // the same problem at a plain retry
    c.fix();
    EXPECT_EQ(Format(), diskettes::kFormatted);
    // Now it has been made: left in the drive, it is refused.
    EXPECT_EQ(Format(), diskettes::kAlreadyUsed);
  }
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
  struct Case {
    const char* name;
    const char* program;  // <tmp>/bin/FORMAT.COM; none at all when null
  } cases[] = {
      {"no format command", nullptr},  // none in <tmp>/bin, none in /usr/bin or /bin
      {"not a program",
       "\x7f"
       "ELF not really"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.program != nullptr) tmp_.WriteFile("bin/FORMAT.COM", c.program, 0755);
    InsertBlank();
    EXPECT_EQ(Format(), diskettes::kFormatCommandMissing);
    EXPECT_TRUE(NothingIn(tmp_ / "tmp"));
  }
}

// The program's own copy of the format command (here a script that records how it was
// run, then runs the real command) stands in only when PATH holds none; one that cannot be
// started either still gives the "cannot be found" result.
TEST_F(FormatDisketteTest, TheProgramsOwnFormatCommandStandsInWhenPathHasNone) {
  const std::string own =
      tmp_.WriteFile("own/program",
                     "#!/bin/sh\nprintf '%s|' \"$@\" > '" + (tmp_ / "own.args") + "'\nexec '" +
                         BinDir() + "/FORMAT.COM' \"$@\"\n",
                     0755);
  struct Case {
    const char* name;
    bool on_path;
    std::string own;
    int result;
    bool own_ran;
  } cases[] = {
      {"none on PATH: the own copy formats", false, own, diskettes::kFormatted, true},
      {"one on PATH goes first", true, own, diskettes::kFormatted, false},
      {"the own copy cannot start", false, tmp_ / "gone", diskettes::kFormatCommandMissing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(tmp_ / "own.args");
    std::filesystem::remove(tmp_ / "bin/FORMAT.COM");
    if (c.on_path) InstallFormat();
    diskettes::UseOwnFormatCommand(c.own);
    InsertBlank();
    EXPECT_EQ(Format(), c.result);
    diskettes::UseOwnFormatCommand("");
    const auto own_args = testsupport::ReadFile(tmp_ / "own.args");
    EXPECT_EQ(own_args.has_value(), c.own_ran);
    if (c.own_ran) {
      EXPECT_EQ(*own_args, "A:|/F:1.44|/U|||/V:\"MYLABEL\"|");
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp_ / "tmp"));
  }
}

TEST_F(FormatDisketteTest, ResponseFileAnswersTheFormatCommandAndIsRemoved) {
  InstallFormat("", false, "cat > '" + (tmp_ / "answers") + "'");
  InsertBlank();
  Format();
  EXPECT_EQ(testsupport::ReadFile(tmp_ / "answers").value_or("?"), "\r\nn\r\n");
  EXPECT_TRUE(NothingIn(tmp_ / "tmp"));
}

// The diskette loop and the drive screen, with the disks given here. Disk k's payload is a
// script at C:\WORK\DISKk.EXE that records its arguments and exits with `extract_status_`.
class DisketteSetTest : public FormatDisketteTest {
 protected:
  DisketteSetTest()
      : drive_c_("DERVANTO_DRIVE_C", tmp_.MakeDir("c")), current_("DERVANTO_CURRENT_DRIVE", "C") {}

  void SetDisks(int count, int extract_status = 0) {
    datafile::Description = {};
    datafile::Description.NbDisks = static_cast<std::uint8_t>(count);
    records::SetFieldText(datafile::Description.Version, "V1.0");
    records::SetFieldText(datafile::Description.DateCode, "3535");
    records::SetFieldText(datafile::Description.CopyrightLine, "(C) Copyright Test");
    datafile::WorkDir = "C:\\WORK";
    for (int k = 1; k <= count; ++k) {
      auto record = std::make_unique<records::DiskRecord>();
      *record = {};
      record->DiskId = static_cast<std::uint8_t>(k);
      const std::string name = "DISK" + std::to_string(k) + ".EXE";
      records::SetFieldText(record->FileName, name);
      records::SetFieldText(record->Label, "LABEL" + std::to_string(k));
      records::SetFieldText(record->Title, "DISK TITLE");
      records::SetFieldText(record->SubTitle, "Sub");
      records::SetFieldText(record->DiskRef, "REF-1");
      datafile::DiskTable[k] = std::move(record);
      tmp_.WriteFile("c/WORK/" + name,
                     "#!/bin/sh\necho \"$@\" >> '" + (tmp_ / "extracted") + "'\nexit " +
                         std::to_string(extract_status) + "\n",
                     0700);
    }
  }
  std::string Extracted() { return testsupport::ReadFile(tmp_ / "extracted").value_or(""); }

  ~DisketteSetTest() override {
    for (auto& entry : datafile::DiskTable) entry.reset();
    datafile::Description = {};
    datafile::WorkDir.clear();
  }

  EnvScope drive_c_, current_;
};

TEST_F(DisketteSetTest, NoDisksMeansNothingToDo) {
  SetDisks(0);
  EXPECT_EQ(diskettes::CreateDisketteSet('A'), 1);
  EXPECT_EQ(device_.key_reads.size(), 0u);
}

TEST_F(DisketteSetTest, OmittingEveryDiskCompletesTheSetWithoutFormatting) {
  InstallFormat();
  InsertBlank();
  SetDisks(3);
  // Disk 1: Esc; disk 2: the hotkey m highlights "oMit this diskette", ENTER confirms it;
  // disk 3: F3 in the insert dialog omits too.
  device_.PushKeys({termcodec::kKeyEsc, termcodec::KeyForCharacter('m'), termcodec::kKeyEnter,
                    termcodec::kKeyF3});
  EXPECT_EQ(diskettes::CreateDisketteSet('A'), 1);
  EXPECT_EQ(RecordedArgs(), "");
  EXPECT_EQ(Extracted(), "");
  EXPECT_TRUE(device_.AtRead(1).Shows("to create the disk #2/3..."));
  EXPECT_TRUE(device_.AtRead(3).Shows("to create the disk #3/3..."));
}

TEST_F(DisketteSetTest, LabelWindowAndInsertPromptShowTheDisk) {
  SetDisks(3);
  device_.PushKeys({termcodec::kKeyEsc, termcodec::kKeyEsc, termcodec::kKeyEsc});
  const termcodec::ScreenCells before = platform::Screen().Cells();
  EXPECT_EQ(diskettes::CreateDisketteSet('B'), 1);
  // The label: width 53 from its second line, so the text starts in column 13.
  EXPECT_EQ(device_.AtRead(0).Row(15, 17, 61), "The label on disk #1 should be the following:");
  EXPECT_EQ(device_.AtRead(0).Row(17, 35, 44), "DISK TITLE");
  EXPECT_EQ(device_.AtRead(0).Row(18, 13, 65),
            "Sub" + std::string(29 + 8, ' ') + "Rev. " + "    V1.0");
  EXPECT_EQ(device_.AtRead(0).Row(19, 13, 65),
            "Disk Capacity 1.44 Mb" + std::string(28, ' ') + "3535");
  EXPECT_EQ(device_.AtRead(0).Row(20, 13, 17), "REF-1");
  EXPECT_EQ(device_.AtRead(0).Row(21, 13, 30), "(C) Copyright Test");
  EXPECT_EQ(device_.AtRead(0).Row(23, 30, 49), "All rights reserved.");
  EXPECT_EQ(device_.AtRead(0).Attr(17, 35), Colors(kBlue, kLightGrey));
  // The insert dialog over it, from row 7: an empty first line, then the drive and disk.
  EXPECT_NE(device_.AtRead(0).Row(9).find("Insert a new 1.44 Mb floppy disk in drive B:"),
            std::string::npos);
  EXPECT_NE(device_.AtRead(0).Row(10).find("to create the disk #1/3..."), std::string::npos);
  EXPECT_NE(device_.AtRead(0).Row(12).find("oMit this diskette"), std::string::npos);
  EXPECT_EQ(device_.AtRead(1).Row(15, 17, 61), "The label on disk #2 should be the following:");
  EXPECT_NE(device_.AtRead(1).Row(10).find("to create the disk #2/3..."), std::string::npos);
  // The screen of the drive choice comes back as it was.
  EXPECT_EQ(platform::Screen().Cells(), before);
}

TEST_F(DisketteSetTest, MadeDisketteLeftInTheDriveIsRefusedAndTheSameDiskAskedAgain) {
  InstallFormat();
  InsertBlank();
  SetDisks(2);
  // Disk 1: Ok, made, the success message closed; disk 2: Ok with disk 1 still in the
  // drive, the ERROR dialog closed; disk 2 asked again and omitted.
  device_.PushKeys({termcodec::kKeyEnter, termcodec::kKeyEnter, termcodec::kKeyEnter,
                    termcodec::kKeyEnter, termcodec::kKeyEsc});
  EXPECT_EQ(diskettes::CreateDisketteSet('A'), 1);
  EXPECT_EQ(Extracted(), "-d -o A:\\\n");
  EXPECT_EQ(RecordedArgs(), "A:|/F:1.44|/U|||/V:\"LABEL1\"|");
  EXPECT_TRUE(device_.AtRead(1).Shows("The disk number 1 has been successfully created."));
  EXPECT_TRUE(device_.AtRead(2).Shows("to create the disk #2/2..."));
  EXPECT_TRUE(device_.AtRead(3).Shows("This floppy has already been used."));
  EXPECT_TRUE(device_.AtRead(3).Shows("Please remove it and insert another one in the drive."));
  EXPECT_TRUE(device_.AtRead(4).Shows("to create the disk #2/2..."));
  EXPECT_EQ(device_.AtRead(4).Row(15, 17, 61), "The label on disk #2 should be the following:");
  EXPECT_NE(Mdir(slot_).out.find("LABEL1"), std::string::npos);
}

TEST_F(DisketteSetTest, FormatProblemsAreReportedAndTheSameDiskAskedAgain) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // the diskette in the slot and the format command
    std::vector<std::string> messages;
  } cases[] = {
      {"no diskette", [&] { InstallFormat("", false, "exit 1"); }, {"No floppy disk in drive A:."}},
      {"format fails",
       [&] {
         InstallFormat("", false, "exit 1");
         InsertBlank();
       },
       {"Error during disk format."}},
      // The tests run as root, for whom a 0444 file is still writable: the missing write
      // bits are the write-protect tab all the same.
      {"write protected",
       [&] {
         InstallFormat();
         InsertBlank();
         ASSERT_EQ(Format(), diskettes::kFormatted);
         InsertCopyOf(slot_);
         ASSERT_EQ(chmod(slot_.c_str(), 0444), 0);
       },
       {"The floppy in drive A is write protected.", "or change the floppy disk."}},
      {"write protected, never formatted",
       [&] {
         InstallFormat();
         InsertBlank();
         ASSERT_EQ(chmod(slot_.c_str(), 0444), 0);
       },
       {"The floppy in drive A is write protected.", "or change the floppy disk."}},
      {"no format command",
       [&] {
         fs::remove(tmp_ / "bin/FORMAT.COM");
         InsertBlank();
       },
       {"The DOS command FORMAT.COM is invalid or cannot be found."}},
  };
  SetDisks(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RecordingDevice device;
    fs::remove(slot_);
    ASSERT_NO_FATAL_FAILURE(c.prepare());
    device.PushKeys({termcodec::kKeyEnter, termcodec::kKeyEnter, termcodec::kKeyEsc});
    EXPECT_EQ(diskettes::CreateDisketteSet('A'), 1);
    for (const std::string& message : c.messages) EXPECT_TRUE(device.AtRead(1).Shows(message));
    EXPECT_TRUE(device.AtRead(2).Shows("to create the disk #1/1..."));
  }
  EXPECT_EQ(Extracted(), "");
}

TEST_F(DisketteSetTest, DriveThatFailsTheCheckEndsTheSetWithMinusOne) {
  SetDisks(2);
  device_.PushKeys({termcodec::kKeyEnter, termcodec::kKeyEnter});  // Ok on B:, then the error
  EXPECT_EQ(diskettes::CreateDisketteSet('B'), -1);
  EXPECT_TRUE(device_.AtRead(1).Shows("The indicated drive is not 3\"1/2, 1.44 Mb."));
  EXPECT_EQ(device_.key_reads.size(), 2u);  // disk 2 is not asked for
}

TEST_F(DisketteSetTest, FailedExtractionEndsTheSetWithZero) {
  InstallFormat();
  InsertBlank();
  SetDisks(2, 1);
  device_.PushKeys({termcodec::kKeyEnter, termcodec::kKeyEnter});  // Ok, then the error
  EXPECT_EQ(diskettes::CreateDisketteSet('A'), 0);
  EXPECT_TRUE(device_.AtRead(1).Shows("An error occured during the file extraction."));
  EXPECT_EQ(device_.key_reads.size(), 2u);
}

TEST_F(DisketteSetTest, DriveScreenRefusesBKeepsItAndEscReturnsZero) {
  SetDisks(1);
  // Lower-case b selects B (same scan code); ENTER: B is not a 1.44 Mb drive, the ERROR
  // dialog is closed with ENTER; Esc leaves.
  device_.PushKeys({termcodec::KeyForCharacter('b'), termcodec::kKeyEnter, termcodec::kKeyEnter,
                    termcodec::kKeyEsc});
  EXPECT_EQ(diskettes::ChooseFloppyDrive(), 0);
  EXPECT_EQ(device_.AtRead(0).Row(16, 65, 67), "[A]");
  EXPECT_EQ(device_.AtRead(1).Row(16, 65, 67), "[B]");
  EXPECT_TRUE(device_.AtRead(2).Shows("The indicated drive is not 3\"1/2, 1.44 Mb."));
  EXPECT_TRUE(device_.AtRead(2).Shows("Please type another drive letter."));
  EXPECT_EQ(device_.AtRead(3).Row(16, 65, 67), "[B]");
  EXPECT_TRUE(device_.AtRead(0).Shows("Master diskette(s) creation"));
  EXPECT_TRUE(device_.AtRead(0).Shows("The destination floppy disk drive 1.44 Mb is: (A/B)"));
  EXPECT_TRUE(device_.AtRead(0).Shows("ENTER: validate"));
  EXPECT_EQ(platform::Screen().AttrAt(16, 66), Colors(kRed, kLightGrey));
}

TEST_F(DisketteSetTest, DriveScreenEndsWithOneOnceASetIsWorkedThrough) {
  SetDisks(1);
  // A (already chosen), ENTER on drive A, Esc omits the only disk: the set is complete.
  device_.PushKeys({termcodec::KeyForCharacter('A'), termcodec::kKeyEnter, termcodec::kKeyEsc});
  EXPECT_EQ(diskettes::ChooseFloppyDrive(), 1);
  EXPECT_EQ(device_.key_reads.size(), 3u);
  EXPECT_TRUE(device_.AtRead(2).Shows("drive A:"));
}

}  // namespace
