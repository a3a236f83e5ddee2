// Master diskettes from a real two-disk distribution, run in a pseudo-terminal: the floppy
// slot A: is an image file, FORMAT.COM comes from the build, and every diskette made is
// read back with mtools and checked with fsck.fat.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pty::Key;
using namespace std::chrono_literals;

// Packs small distributions from generated files, drives the resulting program through its screens
// by key presses, and compares the finished disk images with the files that went in. In the
// fixture tests Build must come first: it fills the file list, packs the program and leaves an
// empty image in the slot. ReachDriveScreen then starts the session, and FinishRun sees it to its
// exit before the images are read. Build's file list serves both as packing input and as the
// expected contents in CheckDiskette. The last test stands apart from the fixture, because it
// needs a much barer environment and a folder in place of the single image.
struct SourceFile {
  int disk;          // 1 or 2
  const char* path;  // inside the disk's folder
  std::string contents;
};

// The bare word BOOTABLE is a placeholder that Build swaps for true or false before packing. The
// Files values name folders under src, so they must match the disk folders Build writes.
const char* const kDescription = R"(ExeName = "dsktest"
Version = "DSK01"
ProductTitle = "Diskette Test"
LongDescription = "A two-disk test distribution"
CopyrightLine = "(C) Test"
LabelNote = "Master copy"
DateCode = "3535"
LangCode = "US"
HDDCopy = false
ReadmeFile = "README.TXT"

[[Disk]]
FileName = "DISK1.EXE"
Bootable = BOOTABLE
Label = "DISK_ONE"
Title = "Disk one"
SubTitle = "Programs"
DiskRef = "REF-1"
Files = "disk1"

[[Disk]]
FileName = "DISK2.EXE"
Label = "DISK_TWO"
Title = "Disk two"
SubTitle = "Data"
DiskRef = "REF-2"
Files = "disk2"
)";

class DiskettesE2eTest : public ::testing::Test {
 protected:
  // Must stay the first member: the initialisers below call it, and members are initialised in
  // declaration order.
  testsupport::TempDir tmp{"dske2e"};
  std::string drive_c = tmp.MakeDir("c");
  std::string temp = tmp.MakeDir("tmp");
  std::string slot = tmp / "A.img";
  std::string program = tmp / "DSKTEST.EXE";
  // Empty until Build runs; CheckDiskette would compare no file contents without it.
  std::vector<SourceFile> files;

  // Disk 1 is bootable when `bootable`: the system files come from <tmp>/sys.
  void Build(bool bootable) {
    std::string missing;
    // An ASSERT returns from this function alone, so callers wrap Build in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    ASSERT_TRUE(e2e::ProgramsBuilt({"quenby", "quenby-pack", "quenby-sfx", "FORMAT.COM"}, missing))
        << missing << " is not built";
    // The set covers a subfolder, a zero-length file and contents of 40000 to 150000 bytes. Disk 2
    // gets files of its own, so a mix-up of the two disks shows in the contents check.
    files = {
        {1, "README.TXT", "Read me.\r\n"},
        {1, "PROG.EXE", testsupport::NoiseBytes(150000, 1)},
        {1, "SUB/DATA.BIN", testsupport::NoiseBytes(40000, 2)},
        {2, "FILE2.DAT", testsupport::NoiseBytes(70000, 3)},
        {2, "EMPTY.DAT", ""},
    };
    // The entry {1, "SUB/DATA.BIN"} becomes src/disk1/SUB/DATA.BIN, under the folder that the
    // first disk's Files value names.
    for (const auto& f : files) {
      tmp.WriteFile("src/disk" + std::to_string(f.disk) + "/" + f.path, f.contents);
    }
    // Written for either value of `bootable`; the description alone decides whether disk 1 is to
    // carry them. Start hands this folder to the program through the environment.
    tmp.WriteFile("sys/IO.SYS", "system file one\n");
    tmp.WriteFile("sys/MSDOS.SYS", "system file two\n");
    std::string description = kDescription;
    // The search is case-sensitive, so it passes over the key "Bootable" and finds the
    // eight-letter placeholder after the equals sign. Another upper-case BOOTABLE earlier in the
    // text would be replaced instead.
    description.replace(description.find("BOOTABLE"), 8, bootable ? "true" : "false");
    ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, description, program));
    InsertEmptyDiskette();
  }

  // A new diskette: an empty file at the slot path.
  void InsertEmptyDiskette() { tmp.WriteFile("A.img", ""); }

  // The format command comes from `format_dir` when one is given, else from the build.
  bool Start(pty::PtySession& session, const std::string& format_dir = "") {
    const char* path = std::getenv("PATH");
    std::vector<std::pair<std::string, std::string>> environment = {
        {"DERVANTO_DRIVE_C", drive_c},
        {"DERVANTO_CURRENT_DRIVE", "C"},
        {"DERVANTO_DRIVE_A", slot},
        {"DERVANTO_SYSTEM_FILES", tmp / "sys"},
        {"TMP", temp},
        {"PATH", (format_dir.empty() ? fs::path(pty::BinPath("FORMAT.COM")).parent_path().string()
                                     : format_dir) +
                     ":" + (path ? path : "/usr/bin:/bin")}};
    return session.Start({.argv = {program}, .environment = environment, .directory = drive_c});
  }

  // Notice, agreement, "Create master diskettes": the floppy drive screen.
  void ReachDriveScreen(pty::PtySession& session, const std::string& format_dir = "") {
    ASSERT_TRUE(Start(session, format_dir)) << session.Error();
    ASSERT_TRUE(session.WaitForText("DSKTEST")) << session.Failure();
    ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
    ASSERT_TRUE(session.WaitForText("Create master diskettes")) << session.Failure();
    // No arrow key is sent first, so this relies on the diskette item being the one highlighted
    // when the menu opens.
    session.SendKey(Key::kEnter);
    ASSERT_TRUE(session.WaitForText("The destination floppy disk drive 1.44 Mb is: (A/B)"))
        << session.Failure();
  }

  void WaitForInsertDialog(pty::PtySession& session, int disk) {
    ASSERT_TRUE(session.WaitForText("to create the disk #" + std::to_string(disk) + "/2..."))
        << session.Failure();
  }

  // The end of a set: the readme message, then the closing line and status 0.
  void FinishRun(pty::PtySession& session) {
    ASSERT_TRUE(session.WaitForText("Please read the file \"README.TXT\" located on disk #1"))
        << session.Failure();
    session.SendKey(Key::kEnter);
    // Waiting for the exit comes before the directory checks below, since the program may still be
    // removing its files until it ends.
    EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
    EXPECT_NE(session.Output().find(e2e::kThankYou), std::string::npos);
    EXPECT_TRUE(fs::is_empty(temp)) << "the format command's response file was left behind";
    EXPECT_TRUE(e2e::WorkDirectories(drive_c).empty());
  }

  // The image holds the label and every file of the disk, byte for byte, and passes fsck.
  void CheckDiskette(const std::string& image, int disk, const std::string& label) {
    SCOPED_TRACE(image);
    // Lasts until this function returns and applies to the mtools commands below, which would
    // otherwise run their own sanity checks on the image.
    testsupport::EnvScope skip_check("MTOOLS_SKIP_CHECK", "1");
    std::string listing;
    // Fatal, unlike the checks below: if the image cannot be listed, the later failures would add
    // nothing.
    ASSERT_EQ(e2e::Capture({"mdir", "-i", image, "::"}, listing), 0) << listing;
    EXPECT_NE(listing.find("Volume in drive : is " + label), std::string::npos) << listing;
    for (const auto& f : files) {
      if (f.disk != disk) continue;
      std::string contents;
      EXPECT_EQ(e2e::Capture({"mtype", "-i", image, std::string("::") + f.path}, contents, false),
                0);
      // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing up to 150000 bytes of
      // noise; the size is reported instead.
      EXPECT_TRUE(contents == f.contents) << f.path << ": " << contents.size() << " bytes";
    }
    std::string report;
    // With -n the check leaves the image unmodified.
    EXPECT_EQ(e2e::Capture({"fsck.fat", "-n", image}, report), 0) << report;
  }
};

TEST_F(DiskettesE2eTest, MakesBothDiskettesAndRefusesTheOneLeftInTheDrive) {
  ASSERT_NO_FATAL_FAILURE(Build(true));
  pty::PtySession session;
  ASSERT_NO_FATAL_FAILURE(ReachDriveScreen(session));
  session.SendKey(Key::kEnter);  // drive A
  ASSERT_NO_FATAL_FAILURE(WaitForInsertDialog(session, 1));
  EXPECT_TRUE(session.WaitForText("The label on disk #1 should be the following:"));
  session.SendKey(Key::kEnter);  // Ok
  // Formatting and copying take far longer than a screen change, hence the explicit 60 seconds.
  ASSERT_TRUE(session.WaitForText("The disk number 1 has been successfully created.", 60s))
      << session.Failure();
  session.SendKey(Key::kEnter);

  // Disk 1 is still in the drive.
  ASSERT_NO_FATAL_FAILURE(WaitForInsertDialog(session, 2));
  // Nothing has changed in the slot, so Ok offers the finished disk 1 again. The program must
  // refuse it and return to the dialog for disk 2 without advancing.
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("This floppy has already been used.", 30s)) << session.Failure();
  EXPECT_TRUE(session.WaitForText("Please remove it and insert another one in the drive."));
  session.SendKey(Key::kEnter);

  // Asked again for disk 2: the user swaps diskettes.
  ASSERT_NO_FATAL_FAILURE(WaitForInsertDialog(session, 2));
  // The swap has to be complete before Ok is pressed. Renaming first keeps disk 1 for the checks
  // at the end; writing the empty file straight away would overwrite it.
  ASSERT_EQ(::rename(slot.c_str(), (tmp / "disk1.img").c_str()), 0);
  InsertEmptyDiskette();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("The disk number 2 has been successfully created.", 60s))
      << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(FinishRun(session));

  // After the swap disk 1 lives under its new name and the slot holds disk 2.
  CheckDiskette(tmp / "disk1.img", 1, "DISK_ONE");
  CheckDiskette(slot, 2, "DISK_TWO");
  // The scope inside CheckDiskette ended with that call, so the setting is needed again here.
  testsupport::EnvScope skip_check("MTOOLS_SKIP_CHECK", "1");
  std::string listing;
  // The -a option includes hidden files, which system files may be. The text searched for follows
  // the listing's columns: "IO" padded to eight characters, a space, then the extension.
  e2e::Capture({"mdir", "-a", "-i", tmp / "disk1.img", "::"}, listing);
  EXPECT_NE(listing.find("IO       SYS"), std::string::npos) << listing;
  e2e::Capture({"mdir", "-a", "-i", slot, "::"}, listing);
  EXPECT_EQ(listing.find("IO       SYS"), std::string::npos) << "disk 2 is not bootable";
}

TEST_F(DiskettesE2eTest, OmittedDiskettesAreNotTouched) {
  ASSERT_NO_FATAL_FAILURE(Build(false));
  pty::PtySession session;
  ASSERT_NO_FATAL_FAILURE(ReachDriveScreen(session));
  session.SendKey(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(WaitForInsertDialog(session, 1));
  session.SendText("m");  // highlights "oMit this diskette"
  session.SendKey(Key::kEnter);
  ASSERT_NO_FATAL_FAILURE(WaitForInsertDialog(session, 2));
  // Esc passes over disk 2 as well, and the run still closes with the readme message and status 0.
  session.SendKey(Key::kEsc);
  ASSERT_NO_FATAL_FAILURE(FinishRun(session));
  // Build left the image at zero bytes, so any formatting or writing would show in its size.
  EXPECT_EQ(fs::file_size(slot), 0u);
}

TEST_F(DiskettesE2eTest, DriveThatIsNotA144DriveIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Build(false));
  pty::PtySession session;
  ASSERT_NO_FATAL_FAILURE(ReachDriveScreen(session));
  // The environment set up by Start names a slot for drive A and none for B.
  session.SendText("b");
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("The indicated drive is not 3\"1/2, 1.44 Mb."))
      << session.Failure();
  EXPECT_TRUE(session.WaitForText("Please type another drive letter."));
  session.SendKey(Key::kEnter);
  // The message must be gone before Esc is sent, or the key could go to it instead of the drive
  // screen.
  ASSERT_TRUE(session.WaitForTextGone("Please type another drive letter.")) << session.Failure();
  // The refused letter stays in the field, shown in upper case although "b" was typed.
  EXPECT_TRUE(session.WaitForText("(A/B)  [B]")) << session.Failure();
  // Esc back to the menu, Esc there asks whether to exit.
  session.SendKey(Key::kEsc);
  ASSERT_TRUE(session.WaitForText("Create master diskettes")) << session.Failure();
  // F3 brings up the exit question from the menu, and the Enter after it accepts Yes.
  session.SendKey(Key::kF3);
  ASSERT_TRUE(session.WaitForText("Do you want to exit now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
  EXPECT_EQ(fs::file_size(slot), 0u);
}

// A signal while the format command runs: the command ends first, then the program, and
// the command's response file goes with the work directory.
TEST_F(DiskettesE2eTest, ASignalDuringTheFormatLeavesNothingInTmp) {
  ASSERT_NO_FATAL_FAILURE(Build(false));
  const std::string pid_file = tmp / "format.pid";
  tmp.WriteFile("slowbin/FORMAT.COM", "#!/bin/sh\necho $$ > '" + pid_file + "'\nsleep 30\n", 0755);
  pty::PtySession session;
  ASSERT_NO_FATAL_FAILURE(ReachDriveScreen(session, tmp / "slowbin"));
  session.SendKey(Key::kEnter);  // drive A
  ASSERT_NO_FATAL_FAILURE(WaitForInsertDialog(session, 1));
  session.SendKey(Key::kEnter);
  // The shell creates the file before echo writes to it, so existence is not enough. More than one
  // byte means at least a digit besides the newline; a file not yet there counts as empty.
  ASSERT_TRUE(
      session.WaitFor([&] { return testsupport::ReadFile(pid_file).value_or("").size() > 1; },
                      "the format command's start"))
      << session.Failure();
  // Without this check, the empty directory expected at the end would prove nothing.
  ASSERT_FALSE(fs::is_empty(temp)) << "the response file is there while the command runs";

  session.Signal(SIGUSR1);
  // The status follows the shell's convention: where SIGUSR1 is 10, the program ends with 138.
  EXPECT_EQ(session.WaitForExit(), 128 + SIGUSR1) << session.Failure();
  // The conversion stops at the newline, so "4321\n" gives 4321.
  const pid_t format = std::stoi(*testsupport::ReadFile(pid_file));
  EXPECT_TRUE(e2e::ProcessEnded(format)) << "the format command outlived the program";
  EXPECT_TRUE(fs::is_empty(temp)) << "the format command's response file was left behind";
  EXPECT_TRUE(e2e::WorkDirectories(drive_c).empty());
  EXPECT_TRUE(session.CookedModes());
}

// As a recipient has it: nothing but the distribution file in a new directory, PATH with
// the system's directories only (no FORMAT.COM), and a folder as drive A:. Every diskette
// asked for is a new image in the folder, formatted by the program's own format command.
const char* const kThreeDisks = R"(ExeName = "recipnt"
Version = "RCP01"
ProductTitle = "Recipient Test"
LongDescription = "A three-disk test distribution"
CopyrightLine = "(C) Test"
LabelNote = "Master copy"
DateCode = "3535"
LangCode = "US"
HDDCopy = false
ReadmeFile = "README.TXT"

[[Disk]]
FileName = "RCP1.EXE"
Label = "RCP_ONE"
Title = "Disk one"
SubTitle = "Programs"
DiskRef = "REF-1"
Files = "disk1"

[[Disk]]
FileName = "RCP2.EXE"
Label = "RCP_TWO"
Title = "Disk two"
SubTitle = "Data"
DiskRef = "REF-2"
Files = "disk2"

[[Disk]]
FileName = "RCP3.EXE"
Label = "RCP_THREE"
Title = "Disk three"
SubTitle = "More data"
DiskRef = "REF-3"
Files = "disk3"
)";

TEST(RecipientDiskettesE2eTest, AFolderSlotGetsEveryMasterDisketteWithoutFormatComOnPath) {
  testsupport::TempDir tmp{"rcpe2e"};
  std::string missing;
  // FORMAT.COM is not asked for here, since this run must manage without it.
  ASSERT_TRUE(e2e::ProgramsBuilt({"quenby", "quenby-pack", "quenby-sfx"}, missing))
      << missing << " is not built";
  const std::vector<SourceFile> files = {
      {1, "README.TXT", "Read me.\r\n"},
      {1, "PROG.EXE", testsupport::NoiseBytes(120000, 1)},
      {2, "SUB/DATA.BIN", testsupport::NoiseBytes(60000, 2)},
      {3, "FILE3.DAT", testsupport::NoiseBytes(30000, 3)},
  };
  for (const auto& f : files) {
    tmp.WriteFile("src/disk" + std::to_string(f.disk) + "/" + f.path, f.contents);
  }
  // The program gets a directory to itself, apart from the sources and the images, so the last
  // check can spot anything left beside it.
  const std::string home = tmp.MakeDir("recipient");
  const std::string program = home + "/RECIPNT.EXE";
  ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, kThreeDisks, program));
  const std::string floppies = tmp.MakeDir("floppies");

  pty::PtySession session;
  ASSERT_TRUE(session.Start({.argv = {program},
                             .environment = {{"PATH", "/usr/bin:/bin"},
                                             {"DERVANTO_DRIVE_A", floppies + "/"},
                                             {"TMP", ""}},
                             .directory = home}))
      << session.Error();
  ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
  ASSERT_TRUE(session.WaitForText("Create master diskettes")) << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("The destination floppy disk drive 1.44 Mb is: (A/B)"))
      << session.Failure();
  session.SendKey(Key::kEnter);  // drive A
  // No swap is needed between disks, unlike with a single image file: the folder receives a
  // separate image per disk.
  for (int disk = 1; disk <= 3; ++disk) {
    ASSERT_TRUE(session.WaitForText("to create the disk #" + std::to_string(disk) + "/3..."))
        << session.Failure();
    session.SendKey(Key::kEnter);  // Ok: the person puts a new diskette in
    ASSERT_TRUE(session.WaitForText(
        "The disk number " + std::to_string(disk) + " has been successfully created.", 60s))
        << session.Failure();
    session.SendKey(Key::kEnter);
  }
  ASSERT_TRUE(session.WaitForText("Please read the file \"README.TXT\" located on disk #1"))
      << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();

  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(floppies)) {
    made.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are sorted before the comparison. They
  // follow the description's FileName values: RCP1.EXE gives RCP1.img.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"RCP1.img", "RCP2.img", "RCP3.img"}));
  const char* const labels[] = {"RCP_ONE", "RCP_TWO", "RCP_THREE"};
  for (int disk = 1; disk <= 3; ++disk) {
    const std::string image = floppies + "/RCP" + std::to_string(disk) + ".img";
    SCOPED_TRACE(image);
    const std::string listing = testsupport::MdirImage(image);
    // Disks count from 1 and the array from 0, so disk 3 takes labels[2], "RCP_THREE".
    EXPECT_NE(listing.find(std::string("Volume in drive : is ") + labels[disk - 1]),
              std::string::npos)
        << listing;
    for (const auto& f : files) {
      if (f.disk != disk) continue;
      const testsupport::ProgramRun typed = testsupport::MtypeImage(image, f.path);
      EXPECT_EQ(typed.status, 0) << typed.failure;
      EXPECT_TRUE(typed.out == f.contents) << f.path << ": " << typed.out.size() << " bytes";
    }
    testsupport::ExpectFsckClean(image);
  }
  // The directory is listed after the program has ended. With a single name expected, no sorting
  // is needed, and an extra entry such as a work directory makes the lists differ.
  EXPECT_EQ(std::vector<std::string>{"RECIPNT.EXE"}, [&] {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(home)) {
      left.push_back(entry.path().filename().string());
    }
    return left;
  }()) << "nothing is left beside the program file";
}

}  // namespace
