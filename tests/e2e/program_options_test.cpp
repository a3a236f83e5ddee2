// The distribution program's own command line, run as a recipient would: a new directory
// holding only the program file, PATH=/usr/bin:/bin, no variables, standard input closed.
// --extract gives the hard disk copy's tree, --images what quenby-pack images gives, --check
// names a damaged disk, --license prints the agreement; refusals and usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "screens/texts.h"
#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/child_process.h"
#include "tests/support/file_tree.h"
#include "tests/support/payload_damage.h"
#include "tests/support/small_volume.h"
#include "tests/support/temp_dir.h"
#include "unattended/distribution.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Packs a three-disk set and drives the resulting OPTSET.EXE through its options, comparing exit
// status, both output streams and the files left behind. SetUp writes the disks' folders and packs
// the program afresh for each test, so a test may repack or damage it without touching the others.
// Recipient runs it without a terminal; CopyThroughTheScreens runs it in a pseudo-terminal and
// leaves the tree that --extract must match. Disk 1 is bootable and goes to PROG, disk 2 goes to
// TWO, and disk 3 has no DstSubDir, so it lands in the destination itself.
const char* const kDescription = R"(ExeName = "optset"
Version = "OPT01"
ProductTitle = "Option Set"
HDDCopy = true
DftDstPath = "C:\\SOFT"

[[Disk]]
FileName = "DISK1.EXE"
Bootable = true
DstSubDir = "PROG"
Label = "OPT_ONE"
Files = "disk1"

[[Disk]]
FileName = "DISK2.EXE"
DstSubDir = "TWO"
Label = "OPT_TWO"
Files = "disk2"

[[Disk]]
FileName = "DISK3.EXE"
Label = "OPT_THREE"
Files = "disk3"
)";

using testsupport::TreeOf;

// The words of a command line, split at spaces (the tests' paths hold none).
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  // Extraction skips runs of white space, so an empty line gives no words. Quotes mean nothing
  // here: a value with a space in it would become two arguments.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// What one run left behind. `err` is the program's standard error with the child helper's own
// failure text appended, so the tests that print it on a mismatch also show why a run went wrong.
struct RecipientRun {
  int status = -1;
  std::string out;
  std::string err;
};

class ProgramOptionsE2eTest : public ::testing::Test {
 protected:
  // Must stay the first member: `home` and `program` are initialised from it in declaration order.
  testsupport::TempDir tmp{"optse2e"};
  std::string home = tmp.MakeDir("recipient");
  std::string program = home + "/OPTSET.EXE";

  void SetUp() override {
    std::string missing;
    if (!e2e::ProgramsBuilt({"quenby", "quenby-pack", "quenby-sfx", "FORMAT.COM"}, missing))
      GTEST_SKIP() << missing << " is not built";
    tmp.WriteFile("src/disk1/README.TXT", "Read me.\r\n");
    tmp.WriteFile("src/disk1/SUB/DATA.BIN", testsupport::NoiseBytes(60000, 1), 0600);
    tmp.WriteFile("src/disk1/SUB/DEEP/NOTE.TXT", "deep\n");
    tmp.WriteFile("src/disk2/FILE2.DAT", testsupport::NoiseBytes(90000, 2), 0640);
    tmp.WriteFile("src/disk3/THREE.TXT", testsupport::NoiseBytes(40000, 3));
    // Only the images test uses these, through --system-files. They lie outside src, so no disk
    // folder takes them in.
    tmp.WriteFile("sys/IO.SYS", "system file one\n");
    tmp.WriteFile("sys/COMMAND.COM", "system file two\n");
    // A failed ASSERT inside Pack returns from Pack alone; the wrapper makes it end SetUp as well,
    // before a test runs without its program.
    ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, kDescription, program));
  }

  // The program as the recipient starts it: from `home`, PATH=/usr/bin:/bin and nothing
  // else in the environment but `settings` ("NAME=value"), standard input closed.
  RecipientRun Recipient(const std::vector<std::string>& args,
                         const std::vector<std::string>& settings = {}) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::ChildSetup setup;
    setup.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
    setup.environment->insert(setup.environment->end(), settings.begin(), settings.end());
    const std::string where = home;
    // The directory is changed first and descriptor 0 closed second; either failure gives 127
    // instead of 0. Because of the change, a relative name such as `out` on the command line means
    // home + "/out", which is where the tests look.
    setup.before_start = [where] {
      return ::chdir(where.c_str()) == 0 && ::close(0) == 0 ? 0 : 127;
    };
    testsupport::Child child = testsupport::Child::Start(
        argv,
        {.input = "", .output = testsupport::Sink::kCapture, .errors = testsupport::Sink::kCapture},
        setup);
    const testsupport::ChildEnd end = child.Wait();
    return {end.ExitStatus(), end.out, end.err + end.failure};
  }

  // The hard disk copy through the screens into C:\SOFT of `drive_c`; the drive table
  // from the environment, or from --drive on the command line.
  void CopyThroughTheScreens(const std::string& drive_c, bool drive_option) {
    pty::PtySession session;
    std::vector<std::string> argv = {program};
    std::vector<std::pair<std::string, std::string>> environment = {{"DERVANTO_CURRENT_DRIVE", "C"},
                                                                    {"TMP", tmp.MakeDir("tmp")}};
    if (drive_option) {
      argv.insert(argv.end(), {"--drive", "c=" + drive_c});
      // The environment gives the same drive letter another, empty directory, so a copy that
      // arrives in `drive_c` can only have followed --drive.
      environment.emplace_back("DERVANTO_DRIVE_C", tmp.MakeDir("elsewhere"));
    } else {
      environment.emplace_back("DERVANTO_DRIVE_C", drive_c);
    }
    ASSERT_TRUE(session.Start({.argv = argv, .environment = environment, .directory = home}))
        << session.Error();
    ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
    // This step sends its first key at once and relies on ReachMenu having waited for the menu
    // items, since keys typed before they are drawn are dropped. `drive_c` must not hold SOFT yet,
    // because the step waits for the question whether to create it.
    ASSERT_NO_FATAL_FAILURE(e2e::StartCopyIntoNewFolder(session));
    ASSERT_TRUE(session.WaitForText("The software has been successfully copied", 60s))
        << session.Failure();
    session.SendKey(pty::Key::kEnter);
    EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
  }
};

TEST_F(ProgramOptionsE2eTest, ExtractGivesTheTreeOfTheHardDiskCopy) {
  const std::string drive_c = tmp.MakeDir("c");
  ASSERT_NO_FATAL_FAILURE(CopyThroughTheScreens(drive_c, /*drive_option=*/false));
  const auto copied = TreeOf(drive_c + "/SOFT");
  // Checked before any comparison, so that an empty or misplaced copy cannot serve as the
  // reference for the extracted trees.
  ASSERT_TRUE(copied.count("PROG/SUB/DEEP/NOTE.TXT")) << "disk 1 goes to PROG";
  ASSERT_TRUE(copied.count("THREE.TXT")) << "disk 3 goes to the destination itself";

  const RecipientRun run = Recipient(Words("--extract out --accept"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // TreeOf gives a map from relative path to entry, with "directory" for a folder, so equality
  // also catches missing and surplus entries.
  EXPECT_EQ(TreeOf(home + "/out"), copied);
  // Progress on standard error, a line a disk and its share of the set.
  EXPECT_NE(run.err.find("OPTSET.EXE: disk 2/3: extracting into out/TWO\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("OPTSET.EXE: disk 3/3: done, 100% of the set\n"), std::string::npos)
      << run.err;
  // The first `quiet` is the directory to extract into, the second the option. The directory is
  // new, so no refusal for existing files can appear in the output.
  EXPECT_EQ(Recipient(Words("--extract quiet --accept --quiet")).err, "");

  // A directory that holds files needs --overwrite; then the same tree again.
  RecipientRun again = Recipient(Words("--extract out --accept"));
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("out: not empty; give --overwrite"), std::string::npos) << again.err;
  again = Recipient(Words("--extract out --accept --overwrite -q"));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(TreeOf(home + "/out"), copied);

  // --disk N takes that disk only.
  ASSERT_EQ(Recipient(Words("--extract two --accept --disk 2 -q")).status, 0);
  // Exactly two entries: taken alone, disk 2 still goes into its TWO folder, and nothing of disks
  // 1 and 3 comes along. The file's expected value is the one from the screens' copy.
  EXPECT_EQ(TreeOf(home + "/two"),
            (std::map<std::string, std::string>{{"TWO", "directory"},
                                                {"TWO/FILE2.DAT", copied.at("TWO/FILE2.DAT")}}));
}

// --drive alone starts the screens with that drive table (over the environment's).
TEST_F(ProgramOptionsE2eTest, DriveAloneStartsTheScreensWithThatDriveTable) {
  const std::string drive_c = tmp.MakeDir("c");
  ASSERT_NO_FATAL_FAILURE(CopyThroughTheScreens(drive_c, /*drive_option=*/true));
  EXPECT_TRUE(fs::exists(drive_c + "/SOFT/PROG/README.TXT"));
  // CopyThroughTheScreens makes this directory only when `drive_option` is true; is_empty would
  // throw on a path that does not exist.
  EXPECT_TRUE(fs::is_empty(tmp / "elsewhere"));
}

TEST_F(ProgramOptionsE2eTest, InstallStartsTheInstallationProgramInTheCurrentDirectory) {
  // The script records its argument count and its working directory in a file relative to where it
  // starts. Its status 7 differs from the 0, 1, 2 and 50 that the other tests expect from the
  // program itself.
  tmp.WriteFile("src/disk1/SETUP.SH", "#!/bin/sh\necho \"$# $(pwd)\" > ran.txt\nexit 7\n", 0755);
  // SetUp has already packed the set without the script, so it is packed again over the same file.
  // The new key goes in before DftDstPath, among the top-level keys; after a [[Disk]] header, TOML
  // would make it a key of that disk. The key says setup.sh while the disk holds SETUP.SH, so the
  // test also needs the two to match regardless of case.
  ASSERT_NO_FATAL_FAILURE(e2e::Pack(
      tmp,
      std::string(kDescription)
          .insert(std::string(kDescription).find("DftDstPath"), "InstallFile = \"setup.sh\"\n"),
      program));
  const RecipientRun run = Recipient(Words("--extract soft --accept --install -q"));
  EXPECT_EQ(run.status, 7) << "the installation program's status is the program's: " << run.err;
  // No arguments, and started in the recipient's directory rather than in soft/PROG where the
  // script lies.
  EXPECT_EQ(testsupport::ReadFile(home + "/ran.txt"), "0 " + home + "\n");
  EXPECT_TRUE(fs::exists(home + "/soft/PROG/SETUP.SH"));
}

TEST_F(ProgramOptionsE2eTest, ImagesAreWhatQuenbyPackImagesGives) {
  // No format command on PATH nor beside the program: the program formats with its own.
  const std::string epoch = "SOURCE_DATE_EPOCH=1700000000";
  {
    // Both sides get the same SOURCE_DATE_EPOCH, so the time of each run cannot make the images
    // differ. The scope covers quenby-pack only; Recipient builds its own environment and is
    // handed the value separately.
    const testsupport::EnvScope fixed("SOURCE_DATE_EPOCH", "1700000000");
    const testsupport::ProgramRun packed =
        testsupport::RunProgram({pty::BinPath("quenby-pack"), "images", program, "-o",
                                 tmp / "packed", "--system-files", tmp / "sys", "-q"});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.failure;
  }
  const RecipientRun run =
      Recipient(Words("--images images --system-files " + (tmp / "sys")), {epoch});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("OPTSET.EXE: disk 3/3: done, 100% of the set"), std::string::npos)
      << run.err;
  for (int disk = 1; disk <= 3; ++disk) {
    const std::string name = "disk" + std::to_string(disk) + ".img";
    SCOPED_TRACE(name);
    const auto image = testsupport::ReadFile(home + "/images/" + name).value_or("");
    // An unreadable file becomes "" through value_or; the size check stops the test here, before
    // two empty strings could compare equal.
    ASSERT_EQ(image.size(), 1474560u);
    // EXPECT_TRUE on the comparison keeps a mismatch to one line, where EXPECT_EQ would print both
    // images.
    EXPECT_TRUE(image == testsupport::ReadFile(tmp / ("packed/" + name)).value_or(""))
        << "the image differs from quenby-pack's";
  }
  // A bootable disk without system files is refused before any image is made.
  const RecipientRun refused = Recipient(Words("--images none"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is bootable: give the system files"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(home + "/none"));
}

TEST_F(ProgramOptionsE2eTest, CheckNamesTheDamagedDiskAndNothingIsExtracted) {
  RecipientRun run = Recipient(Words("--check"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "OPTSET.EXE: every check passed\n");

  // This changes the program file itself, so the damage lasts for the rest of the test. The
  // undamaged file passed --check just before, which ties the failures below to this step.
  ASSERT_NO_FATAL_FAILURE(testsupport::DamagePayload(program, 3));
  run = Recipient(Words("--check"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("disk 3 damaged payload"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("disk 1 damaged"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("disk 2 damaged"), std::string::npos) << run.err;

  // The damaged disk is the last one. A program that verified each payload just before extracting
  // it would already have written disks 1 and 2, so the test holds only if the whole set is
  // verified first.
  run = Recipient(Words("--extract out --accept"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("disk 3: damaged; nothing was extracted"), std::string::npos) << run.err;
  // Either no directory or an empty one will do. The existence test has to come first, as is_empty
  // throws on a missing path.
  EXPECT_TRUE(!fs::exists(home + "/out") || fs::is_empty(home + "/out"));
}

// A destination too small for the set ends with 50, as the payload's full status; a
// payload's other statuses become the program's 1.
TEST_F(ProgramOptionsE2eTest, AFullDestinationEndsWith50) {
  // The noise files alone come to 60000 + 90000 + 40000 = 190000 bytes, against 64k (65536 bytes)
  // of room, so the set cannot fit.
  const testsupport::SmallVolume volume(tmp, "64k");
  if (!volume.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const RecipientRun run = Recipient(Words("--extract " + volume.path() + "/soft --accept -q"));
  EXPECT_EQ(run.status, 50) << run.err;
  EXPECT_NE(run.err.find("extraction failed (status 50)"), std::string::npos) << run.err;
}

TEST_F(ProgramOptionsE2eTest, LicensePrintsTheAgreementAndListShowsTheSet) {
  std::string agreement;
  // Each page is followed by one newline, and the output is compared as a whole, so any extra line
  // fails the test.
  for (const char* page : screens::kPageTexts) agreement += std::string(page) + "\n";
  RecipientRun run = Recipient({"--license"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, agreement);

  run = Recipient({"--list"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* shown :
       {"Runtime: ELF 64-bit", "ProductTitle     \"Option Set\"", "SUB/DEEP/NOTE.TXT",
        "  Program          ELF 64-bit", "All checks passed."})
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
  run = Recipient({"--list", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The quotes make this an exact path: the listing gives it within the disk, without the TWO
  // folder it is extracted to.
  EXPECT_NE(run.out.find("\"path\": \"FILE2.DAT\""), std::string::npos) << run.out;
}

TEST_F(ProgramOptionsE2eTest, RefusalsAndUsageErrors) {
  const struct {
    const char* args;
    int status;
    const char* shown;  // on standard output for 0, on standard error otherwise
  } cases[] = {
      {"--extract out", 2, "--extract needs --accept"},
      {"--extract out", 2, "OPTSET.EXE --license"},
      {"--frobnicate", 2, "unknown option --frobnicate"},
      {"--list --check", 2, "--list and --check cannot be given together"},
      // The option that clashes is named, not the value it takes.
      {"--list --extract out", 2, "--list and --extract cannot be given together"},
      {"--json", 2, "--json goes with --list"},
      {"--accept", 2, "--accept goes with --extract DIR"},
      {"--images x --disk 2", 2, "--disk goes with --extract DIR"},
      {"--extract", 2, "--extract needs a value"},
      {"--extract out --accept --disk 16", 2, "--disk needs a disk number from 1 to 15"},
      {"--drive A", 2, "--drive needs a drive letter and a path"},
      {"--quiet", 2, "--quiet goes with an option"},
      {"stray", 2, "\"stray\": the program takes options only"},
      {"--extract out --accept --disk 4", 2, "--disk 4: "},
      {"--version", 0, "OPTSET.EXE (Dervanto) "},
      {"--help", 0, "recipient.md"},
      {"--list --help", 0, "50 destination full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RecipientRun run = Recipient(Words(c.args));
    EXPECT_EQ(run.status, c.status) << run.err;
    // The stream follows from the expected status, so a right message on the wrong stream fails
    // too.
    const std::string& where = c.status == 0 ? run.out : run.err;
    EXPECT_NE(where.find(c.shown), std::string::npos) << where;
  }
  // Several rows name `out` as the destination; a refusal that came only after the directory was
  // made would show here.
  EXPECT_FALSE(fs::exists(home + "/out"));
}

}  // namespace
