// The builder's commands for scripts: its command line, the output that never overwrites
// an input, verify, inspect --json, extract and images on sound and damaged distributions.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "payload/payload_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/payload_damage.h"
#include "tests/support/run_program.h"
#include "tests/support/small_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminating_signals.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait_until.h"
#include "tools/pack/short_name_rules.h"
#include "tools/pack/utf8_check.h"
#include "unattended/distribution.h"

namespace {

namespace fs = std::filesystem;
using testsupport::NoiseBytes;
using testsupport::ProgramRun;
using testsupport::RunOptions;
using testsupport::Sink;
using testsupport::TempDir;

// Runs the built quenby-pack as a child process and judges it by its exit status, its two output
// streams and the files it leaves; the name and encoding rules are called directly instead. The
// fixture builds a sound three-disk distribution before each of its tests, which then read it,
// damage it or build another one over it. Everything lives below one temporary directory, so a
// test can list a folder and demand that it holds exactly the expected entries. The statuses seen
// are 0 for success, 1 for a refusal, 2 for a usage error, 3 or 50 when a disk fails, and 128 plus
// the number of a signal.
std::string Pack() { return testsupport::BinDir() + "/quenby-pack"; }

// quenby-pack with the arguments, standard output and standard error kept apart.
ProgramRun RunPack(std::vector<std::string> args) {
  // The program's own path has to be the first element, in front of the arguments under test.
  args.insert(args.begin(), Pack());
  return testsupport::RunProgram(args,
                                 RunOptions{.output = Sink::kCapture, .errors = Sink::kCapture});
}

// Every entry below `root` other than the ones named in `except`: its relative path.
std::vector<std::string> Entries(const std::string& root) {
  // Directories are listed as well as files, so an empty folder left behind shows up. A missing
  // root makes the iterator throw: a caller that expects an empty list also demands that the
  // folder exists.
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    found.push_back(fs::relative(e.path(), root).string());
  // The iterator gives no fixed order; sorting lets callers compare with a literal list.
  std::sort(found.begin(), found.end());
  return found;
}

// A three-disk distribution: disk 1 in DISK1, disk 2 in DISK2,
// disk 3 in the destination itself.
class PackCommandsTest : public testing::Test {
 protected:
  // The contents matter to later checks: README.TXT is 8 bytes long, and NoiseBytes with the same
  // size and seed gives the expected bytes again when an extracted file is compared.
  void SetUp() override {
    dir_.WriteFile("src/d1/README.TXT", "read me\n");
    dir_.WriteFile("src/d1/SUB/DATA.BIN", NoiseBytes(20000, 1));
    dir_.WriteFile("src/d2/FILE2.DAT", NoiseBytes(30000, 2));
    dir_.WriteFile("src/d3/ROOT.TXT", "top\n");
    description_ = dir_.WriteFile("src/dist.toml", Description(""));
    // A fatal failure in Build returns only from Build, but GoogleTest does not run the test body
    // after a fatal failure during SetUp.
    Build(description_, program_);
  }

  static std::string Description(const std::string& extra_disk) {
    return "ExeName = \"cmdtest\"\nVersion = \"1\"\nProductTitle = \"Caf\u00e9 Set\"\nHDDCopy = "
           "true\n"
           "[[Disk]]\nFileName = \"DISK1.EXE\"\nDstSubDir = \"DISK1\"\nLabel = \"ONE\"\nFiles = "
           "\"d1\"\n"
           "[[Disk]]\nFileName = \"DISK2.EXE\"\nDstSubDir = \"DISK2\"\nLabel = \"TWO\"\nFiles = "
           "\"d2\"\n"
           "[[Disk]]\nFileName = \"DISK3.EXE\"\nLabel = \"THREE\"\nFiles = \"d3\"\n" +
           extra_disk;
  }

  // Replaces whatever program stands at `output`. Tests that call it wrap it in
  // ASSERT_NO_FATAL_FAILURE, since its ASSERT leaves only this function and the test would
  // otherwise go on with the old program.
  void Build(const std::string& description, const std::string& output) {
    const ProgramRun run = RunPack({description, "-o", output});
    ASSERT_EQ(run.status, 0) << run.err;
  }

  // Must stay declared before program_, whose initializer already uses it; members are initialized
  // in the order of their declaration.
  TempDir dir_{"packcmd"};
  std::string description_;
  std::string program_ = dir_ / "CMDTEST.EXE";
};

TEST(PackCommandLineOptions, UsageErrorsVersionAndOptionForms) {
  TempDir dir("packcli");
  // The rows that expect status 1 name a description that cannot be opened. Getting as far as that
  // message proves that the command line itself was accepted.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* shown;  // on standard output for 0, on standard error otherwise
  } cases[] = {
      {{"--version"}, 0, "quenby-pack (Dervanto) 1.0.0"},
      {{"extract", "--help"}, 0, "Usage: quenby-pack extract FILE -o DIR [--disk N]"},
      {{"images", "-h"}, 0, "--system-files SYSDIR"},
      {{"dist.toml", "--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"dist.toml", "-x"}, 2, "unknown option -x"},
      {{"dist.toml", "--ouput=x"}, 2, "unknown option --ouput; did you mean --output?"},
      {{"images", "F", "--sytem-files", "S"}, 2, "did you mean --system-files?"},
      {{"dist.toml", "--output"}, 2, "--output needs a value"},
      {{"a.toml", "b.toml", "-o", "x"}, 2, "\"b.toml\" is one too many"},
      // A misspelt command is told as one, with the nearest command.
      {{"inpsect", "P.EXE"}, 2, "unknown command \"inpsect\"; did you mean \"inspect\"?"},
      {{"Verfy", "P.EXE"}, 2, "did you mean \"verify\"?"},
      {{"imges"}, 2, "unknown command \"imges\"; did you mean \"images\"?"},
      {{"unpack", "P.EXE", "-o", "d"},
       2,
       "\"unpack\" is neither a command (init, inspect, verify, extract, images, preview) nor a "
       "description"},
      {{"preview", "--help"}, 0, "Usage: quenby-pack preview FILE -o DIR [--png]"},
      {{"preview", "P.EXE"}, 2, "preview: no output directory given (-o DIR)"},
      {{"preview", "P.EXE", "-o", "-"}, 2, "-o -: the output is a directory"},
      {{"preview", "P.EXE", "-o", "d", "--pgn"}, 2, "did you mean --png?"},
      {{"previwe", "P.EXE"}, 2, "did you mean \"preview\"?"},
      // Options before the command: the command is named, with where its options go.
      {{"-q", "extract", "P.EXE", "-o", "d"},
       2,
       "the command comes first, its options after it: quenby-pack extract [OPTIONS] FILE"},
      {{"extract", "P.EXE"}, 2, "no output directory given (-o DIR)"},
      {{"extract", "P.EXE", "-o", "d", "--disk", "0"},
       2,
       "--disk needs a disk number from 1 to 15"},
      {{"extract", "P.EXE", "-o", "d", "--disk=x"}, 2, "not \"x\""},
      {{"verify"}, 2, "verify: no FILE given"},
      {{"inspect", "--json", "--yaml", "F"}, 2, "unknown option --yaml"},
      // The three forms of -o, and "--" before an operand that looks like an option.
      {{"/nowhere/d.toml", "-o/nowhere/out"}, 1, "/nowhere/d.toml: cannot be opened"},
      {{"/nowhere/d.toml", "--output=/nowhere/out"}, 1, "/nowhere/d.toml: cannot be opened"},
      {{"-o", "/nowhere/out", "--", "-d.toml"}, 1, "-d.toml: cannot be opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramRun run = RunPack(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Help and version texts are results and belong on standard output; a refusal belongs on
    // standard error.
    const std::string& stream = c.status == 0 ? run.out : run.err;
    EXPECT_NE(stream.find(c.shown), std::string::npos) << run.out << run.err;
    // Only a wrong command line is followed by the usage text, so the check is tied to status 2.
    if (c.status == 2) {
      EXPECT_NE(run.err.find("Usage: quenby-pack"), std::string::npos);
    }
  }
}

TEST(PackNameRules, SayWhichRuleANameBreaks) {
  const struct {
    const char* name;
    const char* rule;  // empty for a valid name
  } cases[] = {
      {"README.TXT", ""},
      {"readme", ""},
      {"LONGNAME1.TXT", "the name before the dot has 9 characters, at most 8 fit"},
      {"A.HTML", "the extension has 4 characters, at most 3 fit"},
      {".PROFILE", "the name before the dot is empty"},
      {"A.", "the extension is empty"},
      {"A.B.C", "only one dot is allowed"},
      {"MY FILE", "the character ' ' is not allowed"},
      {"A+B.TXT", "the character '+' is not allowed"},
      {"CAF\xC3\xA9.TXT", "only ASCII characters are allowed"},
      {"TAB\tX", "the control character 0x09 is not allowed"},
      {"", "the name is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares only the start of the reason. An empty rule is a prefix of every text and would
    // match here whatever came back, so the next check demands that the result is empty exactly
    // for the valid names.
    EXPECT_EQ(pack::ShortNameRuleBroken(c.name).rfind(c.rule, 0), 0u)
        << pack::ShortNameRuleBroken(c.name);
    EXPECT_EQ(pack::ShortNameRuleBroken(c.name).empty(), *c.rule == '\0');
  }
}

TEST(PackEncoding, FindsTheFirstByteThatIsNotUtf8) {
  const struct {
    std::string text;
    bool utf8;
    int line;
    std::size_t offset;
  } cases[] = {
      {"a = \"caf\xC3\xA9 \xF0\x9F\x98\x80\"\n", true, 0, 0},
      {"a\nb\n\xE9\n", false, 3, 4},      // Latin-1
      {"\xC0\xAF", false, 1, 0},          // overlong "/"
      {"x\xED\xA0\x80", false, 1, 1},     // a surrogate
      {"ok\xE2\x82", false, 1, 2},        // cut short
      {"\xF4\x90\x80\x80", false, 1, 0},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    int line = 0;
    std::size_t offset = 0;
    ASSERT_EQ(pack::IsUtf8(c.text, line, offset), c.utf8);
    // Line and offset are compared only for a refusal; for valid text the table's zeros are mere
    // fillers.
    if (!c.utf8) {
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(offset, c.offset);
    }
  }
  // The literal is split in two because a hexadecimal escape takes every hex digit that follows:
  // joined, the a would be read as part of \xBF.
  EXPECT_EQ(pack::WithoutByteOrderMark("\xEF\xBB\xBF"
                                       "a = 1"),
            "a = 1");
}

TEST_F(PackCommandsTest, OutputThatIsAnInputIsRefusedAndLosesNothing) {
  // Kept to prove at the end that none of the refused runs changed the description.
  const std::string text = *testsupport::ReadFile(description_);
  // Two more names for the same file. The symbolic link could be found by resolving the path, but
  // the hard link is a name in its own right and has to be recognized by the file behind it.
  fs::create_symlink(description_, dir_ / "link.toml");
  fs::create_hard_link(description_, dir_ / "hard.toml");
  const struct {
    const char* name;
    std::string output;
    const char* message;
  } cases[] = {
      {"the description itself", description_, "an input of the build"},
      {"a link to it", dir_ / "link.toml", "an input of the build"},
      {"a hard link to it", dir_ / "hard.toml", "an input of the build"},
      {"a file that is packed", dir_ / "src/d1/README.TXT", "a file packed by the build"},
      {"a folder that does not exist", dir_ / "none/OUT.EXE", "none: does not exist"},
      {"a directory", dir_ / "src", "is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunPack({description_, "-o", c.output});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A name that starts with a dot would be a temporary file of the builder, which means nothing
    // to the user.
    EXPECT_EQ(run.err.find("/."), std::string::npos) << "names a temporary path: " << run.err;
  }
  EXPECT_EQ(testsupport::ReadFile(description_), text);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "src/d1/README.TXT"), "read me\n");
}

TEST_F(PackCommandsTest, VerifyIsSilentOnASoundFileAndNamesADamagedPayload) {
  ProgramRun run = RunPack({"verify", program_});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");

  // Damages only disk 2, so the message has to pick the right disk out of three. The wrapper is
  // needed because a fatal failure inside the helper would not end this test.
  ASSERT_NO_FATAL_FAILURE(testsupport::DamagePayload(program_, 2));
  run = RunPack({"verify", program_});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("quenby-pack: " + program_ + ": disk 2 damaged payload: " + program_ +
                         " disk 2"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("CRC"), std::string::npos) << run.err;
  // The trailing hyphen tells a scratch file's name from the "quenby-pack: " that starts each
  // message.
  EXPECT_EQ(run.err.find("quenby-pack-"), std::string::npos)
      << "names the scratch copy: " << run.err;

  // What is not a distribution at all is named by every command that reads one.
  for (const char* command : {"verify", "inspect"}) {
    SCOPED_TRACE(command);
    run = RunPack({command, description_});
    EXPECT_EQ(run.status, 1);
    // The message has to start with the program's name and the path as it was given on the command
    // line.
    EXPECT_EQ(run.err.rfind("quenby-pack: " + description_ + ": ", 0), 0) << run.err;
  }
}

TEST_F(PackCommandsTest, InspectJsonDescribesHeaderDisksAndFiles) {
  const ProgramRun run = RunPack({"inspect", "--json", program_});
  ASSERT_EQ(run.status, 0) << run.err;
  // With false as the third argument the parser returns a discarded value instead of throwing, so
  // that the next line can show the bad output.
  const nlohmann::json j = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << run.out;
  EXPECT_EQ(j["header"]["ProductTitle"], "Caf\u00e9 Set");  // stored in code page 437
  EXPECT_EQ(j["header"]["NbDisks"], 3);
  EXPECT_EQ(j["header"]["HDDCopy"], true);
  ASSERT_EQ(j["disks"].size(), 3u);
  EXPECT_EQ(j["disks"][1]["DstSubDir"], "DISK2");
  EXPECT_EQ(j["disks"][0]["payload"]["kind"], "packed");
  const auto& files = j["disks"][0]["payload"]["files"];
  // SUB, README.TXT and SUB/DATA.BIN: the directory counts as an entry of its own.
  ASSERT_EQ(files.size(), 3u) << files;
  // Directories come first in a payload, then the files.
  EXPECT_EQ(files[0]["path"], "SUB");
  EXPECT_EQ(files[0]["directory"], true);
  EXPECT_EQ(files[1]["path"], "README.TXT");
  // "read me\n" is 7 characters and the line feed.
  EXPECT_EQ(files[1]["size"], 8);
  EXPECT_EQ(files[1]["directory"], false);
  EXPECT_EQ(j["problems"].size(), 0u);
  EXPECT_EQ(j["ok"], true);

  const ProgramRun text = RunPack({"inspect", program_});
  EXPECT_NE(text.out.find("ProductTitle     \"Caf\u00e9 Set\""), std::string::npos) << text.out;
  // Sizes are right-aligned in nine columns: eight blanks before 8, four before 20000.
  EXPECT_NE(text.out.find("        8  README.TXT\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    20000  SUB/DATA.BIN\n"), std::string::npos) << text.out;
}

TEST_F(PackCommandsTest, ExtractPlacesEachDiskInItsSubDirectory) {
  const std::string out = dir_ / "out";
  ProgramRun run = RunPack({"extract", program_, "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  // ROOT.TXT stands beside DISK1 and DISK2 because disk 3 names no sub-directory.
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"DISK1", "DISK1/README.TXT", "DISK1/SUB",
                                                    "DISK1/SUB/DATA.BIN", "DISK2",
                                                    "DISK2/FILE2.DAT", "ROOT.TXT"}));
  EXPECT_EQ(testsupport::ReadFile(out + "/DISK2/FILE2.DAT"), NoiseBytes(30000, 2));
  EXPECT_NE(run.err.find("disk 2/3: extracting into " + out + "/DISK2\n"), std::string::npos)
      << run.err;

  // One disk only; an existing sub-directory in another letter case is the one used.
  const std::string again = dir_.MakeDir("again/disk1");
  // The description says DISK1, but only disk1 exists. A second folder in capitals would show up
  // in the list below as an additional entry.
  run = RunPack({"extract", program_, "-o", dir_ / "again", "--disk", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Entries(dir_ / "again"), (std::vector<std::string>{"disk1", "disk1/README.TXT",
                                                               "disk1/SUB", "disk1/SUB/DATA.BIN"}));
  // 4 is within the 1 to 15 that the option takes, so it can be refused only after the
  // distribution has been read; it still counts as a usage error.
  run = RunPack({"extract", program_, "-o", out, "--disk", "4"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("has 3 disk(s)"), std::string::npos) << run.err;
}

// Data on standard output, notes and progress on standard error; --quiet keeps only the
// errors.
TEST_F(PackCommandsTest, NotesGoToStandardErrorAndQuietDropsThem) {
  ProgramRun run = RunPack({description_, "-o", dir_ / "NOTED.EXE"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("quenby-pack: wrote "), std::string::npos) << run.err;
  // The option is tried before the description of a build, and after the command for extract and
  // images, in its short and its long form.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-q", description_, "-o", dir_ / "QUIET.EXE"},
        std::vector<std::string>{"extract", "--quiet", program_, "-o", dir_ / "quiet"},
        std::vector<std::string>{"images", "-q", program_, "-o", dir_ / "quiet-images"}}) {
    run = RunPack(args);
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
    // Joining the streams checks both at once: a quiet success prints nothing anywhere.
    EXPECT_EQ(run.out + run.err, "") << args[0];
  }
}

TEST_F(PackCommandsTest, ExtractRefusesBadDestinationsAndStopsAtADamagedPayload) {
  const std::string file = dir_.WriteFile("plain.txt", "x");
  ProgramRun run = RunPack({"extract", program_, "-o", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(file + ": not a directory"), std::string::npos) << run.err;
  // The message names "no", the missing parent. The last component may be missing, as the
  // extraction into "out" below shows, but the folders above it must exist.
  run = RunPack({"extract", program_, "-o", dir_ / "no/such"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(dir_ / "no" + ": does not exist"), std::string::npos) << run.err;

  ASSERT_NO_FATAL_FAILURE(testsupport::DamagePayload(program_, 2));
  const std::string out = dir_ / "out";
  run = RunPack({"extract", program_, "-o", out});
  EXPECT_EQ(run.status, 3) << run.err;  // the payload's own status: a damaged archive
  // The program and the disk are named as the user knows them, followed by the payload's FileName.
  EXPECT_NE(run.err.find(program_ + " disk 2: extraction failed (status 3): DISK2.EXE"),
            std::string::npos)
      << run.err;
  // Disks are extracted in order, so the progress line of disk 3 would prove that the command went
  // on.
  EXPECT_EQ(run.err.find("disk 3/3"), std::string::npos) << "went on after the damaged disk";
  EXPECT_EQ(run.err.find(".quenby-pack-"), std::string::npos)
      << "names the work directory: " << run.err;
  // What disk 1 gave before the failure stays; the damaged file must not appear under its final
  // name.
  EXPECT_TRUE(fs::exists(out + "/DISK1/README.TXT"));
  EXPECT_FALSE(fs::exists(out + "/DISK2/FILE2.DAT"));
}

// Every command that writes stops on a full disk with the reason, and leaves no file that
// looks finished: no program, no half-extracted file, no image.
TEST_F(PackCommandsTest, AFullOutputDiskStopsEachCommandAndLeavesNothingHalfWritten) {
  // The size is chosen for the extraction at the end: 20000 bytes of disk 1 fit into 32768, but
  // the 30000 of disk 2 no longer do. An image of 1474560 bytes never fits.
  const testsupport::SmallVolume volume(dir_, "32k");
  // Mounting takes rights that an ordinary user or a container may lack, so the test is skipped
  // there rather than failed.
  if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const std::string& full = volume.path();

  ProgramRun run = RunPack({description_, "-o", full + "/CMDTEST.EXE"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  // This also prepares the next step: the volume is shared by all three commands, and a leftover
  // would take room from the extraction.
  EXPECT_EQ(Entries(full), std::vector<std::string>{});

  run = RunPack({"images", program_, "-o", full});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_EQ(Entries(full), std::vector<std::string>{});

  // Disk 1 fits, disk 2 does not: the payload's own status for a full disk, and disk 2's
  // file is not there at all.
  run = RunPack({"extract", program_, "-o", full});
  EXPECT_EQ(run.status, 50) << run.err;
  EXPECT_NE(run.err.find("disk 2: extraction failed (status 50)"), std::string::npos) << run.err;
  // The disk that was finished before the space ran out has to be complete, byte for byte.
  EXPECT_EQ(testsupport::ReadFile(full + "/DISK1/SUB/DATA.BIN"), NoiseBytes(20000, 1));
  EXPECT_FALSE(fs::exists(full + "/DISK2/FILE2.DAT"));
}

// quenby-pack started with `args`, standard output and standard error on /dev/null.
testsupport::Child StartPack(const std::vector<std::string>& args) {
  std::vector<std::string> texts = {Pack()};
  texts.insert(texts.end(), args.begin(), args.end());
  // With both streams discarded, no pipe has to be read while the caller waits for the right
  // moment to send a signal.
  testsupport::Child child = testsupport::Child::Start(texts, {"", Sink::kDiscard, Sink::kDiscard});
  // An ASSERT cannot be used in a function that returns a value, so callers check Started() again
  // before they go on.
  EXPECT_TRUE(child.Started()) << child.Failure();
  return child;
}

// Whether the process is gone (or only a zombie waiting for whoever adopted it).
bool ProcessEnded(pid_t pid) {
  // The line reads like "123 (sleep) Z 1 ...". The name in parentheses may itself hold blanks and
  // parentheses, so the state is looked for after the last ")": two characters further on, past
  // the blank.
  const auto stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // No such file means that the process is gone and has been waited for.
  if (!stat) return true;
  const std::size_t close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

// Waits until `condition` holds, for 20 seconds at most.
bool WaitUntil(const std::function<bool()>& condition) {
  // Looks every 5 milliseconds, so a signal follows soon after the state that a test waits for.
  return testsupport::WaitUntil(condition, std::chrono::seconds(20), std::chrono::milliseconds(5));
}

// Each terminating signal while a command's child runs (the payload of extract, the format
// command of images): the child is ended and waited for, no temporary file or folder is
// left, and the command ends with 128 + the signal.
TEST_F(PackCommandsTest, EveryTerminationEndsTheChildAndRemovesWhatTheCommandMade) {
  // The path reaches the script through the environment variable PACK_TEST_MARKER. The script ends
  // in exec, which keeps the process number, so the number written here is that of the sleeping
  // process itself.
  const std::string marker = dir_ / "child.pid";
  // The child notes its process number, then takes its time.
  const std::string slow_child = dir_.WriteFile(
      "src/slow.sh", "#!/bin/sh\necho $$ > \"$PACK_TEST_MARKER\"\nexec sleep 30\n", 0755);
  const std::string slow = dir_.WriteFile(
      "src/slow.toml", "ExeName = \"s\"\n[[Disk]]\nFileName = \"S.EXE\"\nPayload = \"slow.sh\"\n");
  // Overwrites the fixture's distribution with one whose only payload is the slow script.
  ASSERT_NO_FATAL_FAILURE(Build(slow, program_));
  const std::string work = dir_.MakeDir("tmp");
  // Temporary files go to a directory of this test's own, where an empty listing proves that
  // nothing was left. Both variables have to be set before the command starts, since it inherits
  // them.
  testsupport::EnvScope tmpdir("TMPDIR", work);
  testsupport::EnvScope mark("PACK_TEST_MARKER", marker);
  const std::string out = dir_ / "out";
  const struct {
    const char* command;
    std::vector<std::string> args;
  } commands[] = {
      {"extract", {"extract", program_, "-o", out}},
      {"images", {"images", program_, "-o", out, "--format", slow_child}},
  };
  for (const auto& command : commands) {
    for (const int signal_number : testsupport::kTerminatingSignals) {
      SCOPED_TRACE(std::string(command.command) + " " + sigabbrev_np(signal_number));
      // Each round starts afresh. A marker from the round before would end the wait below at once,
      // with the number of a process that is already gone.
      for (const fs::path& path : {fs::path(out), fs::path(marker), fs::path(work)})
        fs::remove_all(path);
      fs::create_directory(work);
      testsupport::Child pack = StartPack(command.args);
      ASSERT_TRUE(pack.Started());
      // The shell creates the marker before echo fills it, so its existence is not enough: a
      // number and its line feed make at least two characters.
      ASSERT_TRUE(WaitUntil([&] { return testsupport::ReadFile(marker).value_or("").size() > 1; }))
          << "the child did not start";
      // stoi stops at the line feed behind the number.
      const pid_t child = std::stoi(*testsupport::ReadFile(marker));
      EXPECT_FALSE(fs::is_empty(work)) << "the child runs from the work directory";
      pack.Signal(signal_number);
      // For SIGTERM, which is 15, the status is 143, as a shell would report it.
      EXPECT_EQ(pack.Wait().ExitStatus(), 128 + signal_number);
      // Looked at right after the command has ended, because the command must have ended the child
      // by then. The SIGKILL that follows keeps a child that did survive from sleeping on into the
      // next round.
      EXPECT_TRUE(ProcessEnded(child)) << "the child outlived the command";
      ::kill(child, SIGKILL);
      EXPECT_TRUE(fs::is_empty(work)) << "the work directory was left behind";
      // The output folder itself may stay, but it has to be empty.
      EXPECT_EQ(Entries(out), std::vector<std::string>{});
    }
  }
}

// A build ended by a signal while it packs: the status tells of the signal, the output
// folder holds neither a temporary file nor a half-made program, the old OUTPUT stays.
TEST_F(PackCommandsTest, ATerminatedBuildLeavesNothingAndKeepsTheOldOutput) {
  // Text-like disks that the strongest compression takes a while over.
  std::string toml = "ExeName = \"slow\"\n";
  // Six disks of about a million characters each keep the build busy long enough for the signal to
  // arrive while it packs.
  for (int k = 1; k <= 6; ++k) {
    std::string text;
    // A fixed seed for each disk makes the texts differ from one another but stay the same from
    // run to run.
    unsigned seed = static_cast<unsigned>(k);
    while (text.size() < 1000000) {
      // The overflow is intended: unsigned arithmetic wraps, which is what a linear congruential
      // generator needs.
      seed = seed * 1103515245u + 12345u;
      // Picks one of 5000 words, w0 to w4999, from the higher bits, and ends the line after about
      // every ninth word.
      text += "w" + std::to_string((seed >> 16) % 5000) + ((seed >> 8) % 9 == 0 ? "\n" : " ");
    }
    dir_.WriteFile("slow/d" + std::to_string(k) + "/TEXT.TXT", text);
    toml += "[[Disk]]\nFileName = \"D" + std::to_string(k) + ".EXE\"\nFiles = \"d" +
            std::to_string(k) + "\"\n";
  }
  const std::string description = dir_.WriteFile("slow/slow.toml", toml);
  const std::string out = dir_.MakeDir("out");
  // Stands where the build will write, so that replacing it too early would be noticed.
  const std::string output = dir_.WriteFile("out/SLOW.EXE", "old program\n");
  for (const int signal_number : testsupport::kTerminatingSignals) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    testsupport::Child pack = StartPack({description, "-o", output});
    // SLOW.EXE alone is one entry in the output folder; a second one can only come from the
    // running build.
    ASSERT_TRUE(pack.Started());
    // The payloads are being made once their temporary folder is there.
    ASSERT_TRUE(WaitUntil([&] { return Entries(out).size() > 1; }))
        << "the build made no temporary payloads";
    pack.Signal(signal_number);
    EXPECT_EQ(pack.Wait().ExitStatus(), 128 + signal_number);
    // Exactly the old file is left, which is also the state that the next signal's round starts
    // from.
    EXPECT_EQ(Entries(out), std::vector<std::string>{"SLOW.EXE"});
    EXPECT_EQ(testsupport::ReadFile(output), "old program\n");
  }
}

TEST_F(PackCommandsTest, ImagesAreFormattedLabelledDiskettesHoldingEachDisk) {
  const std::string out = dir_ / "images";
  const ProgramRun run = RunPack({"images", program_, "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"disk1.img", "disk2.img", "disk3.img"}));
  // Tells the mtools programs to skip their own sanity checks of the image, which are not what is
  // tested here.
  testsupport::EnvScope skip("MTOOLS_SKIP_CHECK", "1");
  const char* labels[] = {"ONE", "TWO", "THREE"};
  for (int k = 1; k <= 3; ++k) {
    const std::string image = out + "/disk" + std::to_string(k) + ".img";
    SCOPED_TRACE(image);
    // 80 tracks * 2 sides * 18 sectors * 512 bytes, the size of a 1.44 Mb diskette whatever the
    // disk holds.
    EXPECT_EQ(fs::file_size(image), 1474560u);
    testsupport::ExpectFsckClean(image);
    // Disks count from 1 and the array from 0. The label comes from the disk's Label key.
    EXPECT_NE(
        testsupport::MdirImage(image).find(std::string("Volume in drive : is ") + labels[k - 1]),
        std::string::npos);
  }
  EXPECT_EQ(testsupport::MtypeImage(out + "/disk1.img", "SUB/DATA.BIN").out, NoiseBytes(20000, 1));
  // Each disk's files are at the diskette's root: DstSubDir is for the hard disk only.
  EXPECT_EQ(testsupport::MtypeImage(out + "/disk2.img", "FILE2.DAT").out, NoiseBytes(30000, 2));
}

TEST_F(PackCommandsTest, ImagesRefuseWhatCannotBeADisketteAndLeaveNoPartialImage) {
  // A bootable disk without system files: refused before anything is made.
  const std::string bootable = dir_.WriteFile(
      "src/boot.toml",
      "ExeName = \"b\"\n[[Disk]]\nFileName = \"D.EXE\"\nBootable = true\nFiles = \"d3\"\n");
  const std::string boot_program = dir_ / "BOOT.EXE";
  ASSERT_NO_FATAL_FAILURE(Build(bootable, boot_program));
  {
    // Without this, a value set in the tester's own environment could supply the system files and
    // the refusal would not happen.
    testsupport::EnvScope none("DERVANTO_SYSTEM_FILES", std::nullopt);
    const ProgramRun run = RunPack({"images", boot_program, "-o", dir_ / "boot"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is bootable: give the system files with --system-files DIR"),
              std::string::npos)
        << run.err;
    // Not even the output folder is made, so the check comes before any writing.
    EXPECT_FALSE(fs::exists(dir_ / "boot"));
  }
  dir_.WriteFile("sys/IO.SYS", "system\n");
  ProgramRun run =
      RunPack({"images", boot_program, "-o", dir_ / "boot", "--system-files", dir_ / "sys"});
  ASSERT_EQ(run.status, 0) << run.err;
  testsupport::EnvScope skip("MTOOLS_SKIP_CHECK", "1");
  // -a makes mdir list hidden files too, and it prints names in padded columns: IO, filled up to
  // eight characters, then the extension.
  EXPECT_NE(testsupport::RunProgram({"mdir", "-a", "-i", dir_ / "boot/disk1.img", "::"})
                .out.find("IO       SYS"),
            std::string::npos);

  // A disk too big for a diskette: a ready-made payload of 1.6 Mb that does not compress.
  dir_.WriteFile("big/BIG.DAT", NoiseBytes(1600000, 7));
  std::string error;
  // The payload is written directly and named by the Payload key, so the description takes it as a
  // finished file instead of packing a folder.
  ASSERT_TRUE(
      payload::WritePayload(testsupport::StubPath(), dir_ / "big", dir_ / "src/big.exe", error))
      << error;
  const std::string big = dir_.WriteFile(
      "src/big.toml", Description("[[Disk]]\nFileName = \"BIG.EXE\"\nPayload = \"big.exe\"\n"));
  // program_ now has four disks, the fixture's three and the big one.
  ASSERT_NO_FATAL_FAILURE(Build(big, program_));
  const std::string out = dir_ / "images";
  run = RunPack({"images", program_, "-o", out});
  EXPECT_EQ(run.status, 50) << run.err;
  EXPECT_NE(run.err.find(program_ + " disk 4: does not fit a 1.44 Mb diskette"), std::string::npos)
      << run.err;
  // The three images finished before disk 4 stay, and nothing is left under the name of the
  // fourth.
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"disk1.img", "disk2.img", "disk3.img"}));

  // A damaged payload stops the images at its disk; an image in the way as a directory
  // is refused before anything is made.
  ASSERT_NO_FATAL_FAILURE(Build(description_, program_));
  // Applied to a fresh build, since the program above had the big fourth disk.
  ASSERT_NO_FATAL_FAILURE(testsupport::DamagePayload(program_, 2));
  fs::remove_all(out);
  run = RunPack({"images", program_, "-o", out});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("disk 2: extraction failed (status 3)"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("/."), std::string::npos) << "names a temporary image: " << run.err;
  // Disk 1 was done before the damage was met; disk 2 leaves no image and disk 3 is never begun.
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"disk1.img"}));
  // Disk 2 is still damaged here. Status 1 with the message about disk3.img, rather than status 3,
  // therefore shows that all the targets are looked at before the first disk is extracted.
  fs::create_directories(out + "/disk3.img");
  run = RunPack({"images", program_, "-o", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("disk3.img: is a directory"), std::string::npos) << run.err;
  // The distribution itself in the place of an image is refused and left as it is.
  fs::remove_all(out + "/disk3.img");
  // Needs a sound program again, so that only the clash of input and output can cause the refusal.
  ASSERT_NO_FATAL_FAILURE(Build(description_, program_));
  // The copy is both the program read and the place where the image of disk 2 would be written.
  fs::copy_file(program_, out + "/disk2.img", fs::copy_options::overwrite_existing);
  run = RunPack({"images", out + "/disk2.img", "-o", out});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("disk2.img, the program the images are made from"), std::string::npos)
      << run.err;
  // Equal to the untouched original, so the refusal came before the file was opened for writing.
  EXPECT_EQ(testsupport::ReadFile(out + "/disk2.img"), testsupport::ReadFile(program_))
      << "overwritten";
}

TEST_F(PackCommandsTest, DescriptionEncodingAndFileMessages) {
  const std::string body = *testsupport::ReadFile(description_);
  // A byte-order mark is accepted.
  dir_.WriteFile("src/bom.toml", "\xEF\xBB\xBF" + body);
  // The mark stands in front of the first key, which would not be recognized if the three bytes
  // were taken as part of it.
  ASSERT_NO_FATAL_FAILURE(Build(dir_ / "src/bom.toml", dir_ / "BOM.EXE"));
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"Latin-1 text", "ExeName = \"x\"\nProductTitle = \"Caf\xE9\"\n",
       ":2: encoding: the description is not UTF-8 text (byte 0xE9); save it as UTF-8"},
      {"a file name that is not 8.3", body + "[[Disk]]\nFileName = \"D4.EXE\"\nFiles = \"bad\"\n",
       ":21: Disk 4 Files: " + (dir_ / "src/bad/LONGNAME1.TXT") +
           ": not a valid 8.3 file name: the name before the dot has 9 characters, at most 8 fit"},
  };
  dir_.WriteFile("src/bad/LONGNAME1.TXT", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.WriteFile("src/case.toml", c.text);
    const ProgramRun run = RunPack({path, "-o", dir_ / "CASE.EXE"});
    EXPECT_EQ(run.status, 1);
    // The whole of standard error is compared, so a second message or a progress note would fail
    // the test as well.
    EXPECT_EQ(run.err, "quenby-pack: " + path + c.message + "\n");
  }
  // Mode 0 keeps an ordinary user from reading the file but not root, for whom the build would
  // succeed.
  if (::geteuid() != 0) {  // root reads every file
    ::chmod(dir_.WriteFile("src/d3/SECRET.TXT", "s").c_str(), 0);
    const ProgramRun run = RunPack({description_, "-o", dir_ / "OUT.EXE"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("quenby-pack: " + description_ +
                                ":18: Disk 3 Files: " + (dir_ / "src/d3/SECRET.TXT"),
                            0),
              0u)
        << run.err;
  }
}

}  // namespace
