// A tree spread over diskettes from end to end: quenby-pack init on a folder of 5 MB, one
// build, and the hard disk copy (the builder's extract and the program's own --extract)
// gives the folder back exactly, while each diskette image is a clean FAT12 volume that
// takes the clusters the plan said.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/bin_dir.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/file_tree.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace {

namespace fs = std::filesystem;
using testsupport::NoiseBytes;
using testsupport::ProgramRun;
using testsupport::RunOptions;
using testsupport::Sink;
using testsupport::TempDir;

ProgramRun RunCommand(std::vector<std::string> args) {
  return testsupport::RunProgram(args,
                                 RunOptions{.output = Sink::kCapture, .errors = Sink::kCapture});
}

ProgramRun Pack(std::vector<std::string> args) {
  args.insert(args.begin(), testsupport::BinDir() + "/quenby-pack");
  return RunCommand(std::move(args));
}

using testsupport::TreeOf;

// The clusters each disk takes by the plan on standard error, and how many disks.
std::vector<unsigned long> PlannedClusters(const std::string& notes) {
  std::vector<unsigned long> clusters;
  const std::regex line(
      R"(quenby-pack: disk (\d+) \(DISK\d+\.EXE\): \d+ files, (\d+) bytes used, (\d+) bytes free)");
  for (std::sregex_iterator it(notes.begin(), notes.end(), line), end; it != end; ++it) {
    EXPECT_EQ(std::stoul((*it)[1]), clusters.size() + 1);
    EXPECT_EQ(std::stoul((*it)[2]) + std::stoul((*it)[3]), 2847u * 512u) << it->str();
    clusters.push_back(std::stoul((*it)[2]) / 512);
  }
  return clusters;
}

// Makes the images and checks each with fsck.fat: clean, and the clusters of the plan.
void ExpectImagesAsPlanned(const TempDir& dir, const std::string& program,
                           const std::vector<unsigned long>& planned,
                           const std::string& system_files = "") {
  std::vector<std::string> args = {"images", program, "-o", dir / "img", "-q"};
  if (!system_files.empty()) args.insert(args.end(), {"--system-files", system_files});
  const ProgramRun images = Pack(args);
  ASSERT_EQ(images.status, 0) << images.err;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const std::string image = dir / ("img/disk" + std::to_string(i + 1) + ".img");
    const ProgramRun fsck = testsupport::FsckImage(image);
    EXPECT_EQ(fsck.status, 0) << fsck.out << fsck.failure;
    EXPECT_NE(fsck.out.find(", " + std::to_string(planned[i]) + "/2847 clusters"),
              std::string::npos)
        << "disk " << i + 1 << ": " << fsck.out;
  }
  EXPECT_FALSE(fs::exists(dir / ("img/disk" + std::to_string(planned.size() + 1) + ".img")));
}

class TreeSpreadTest : public testing::Test {
 protected:
  // About 5 MB of files that hardly compress, in folders of several sizes: one larger
  // than a diskette, some that fit one, many small files.
  void SetUp() override {
    unsigned seed = 1;
    dir_.WriteFile("SOFT/README.TXT", testsupport::Prose(3, 400));
    dir_.WriteFile("SOFT/SETUP.EXE", NoiseBytes(180000, seed++), 0755);
    for (int i = 0; i < 5; ++i)
      dir_.WriteFile("SOFT/DATA/PART" + std::to_string(i) + ".DAT", NoiseBytes(520000, seed++));
    dir_.WriteFile("SOFT/DATA/MAPS/NORTH.MAP", NoiseBytes(400000, seed++));
    dir_.WriteFile("SOFT/DATA/MAPS/SOUTH.MAP", NoiseBytes(400001, seed++));
    for (int i = 0; i < 40; ++i)
      dir_.WriteFile("SOFT/DOCS/PAGE" + std::to_string(i) + ".TXT", NoiseBytes(7000 + i, seed++));
    dir_.MakeDir("SOFT/EMPTY");
    dir_.WriteFile("SOFT/LIB/CORE.LIB", NoiseBytes(900000, seed++));
    dir_.WriteFile("SOFT/LIB/EXTRA.LIB", NoiseBytes(300000, seed++));
  }

  TempDir dir_{"tree-spread"};
};

TEST_F(TreeSpreadTest, InitAndOneBuildGiveTheTreeBackAndCleanDiskettes) {
  const std::string description = dir_ / "soft.toml";
  const ProgramRun init = Pack({"init", dir_ / "SOFT", "-o", description});
  ASSERT_EQ(init.status, 0) << init.err;
  const std::string text = testsupport::ReadFile(description).value_or("");
  EXPECT_NE(text.find("ExeName = \"SOFT\""), std::string::npos) << text;
  EXPECT_NE(text.find("PLACEHOLDER"), std::string::npos) << text;
  EXPECT_NE(text.find("Tree = \"SOFT\""), std::string::npos) << text;
  const std::vector<unsigned long> initial_plan = PlannedClusters(init.err);
  ASSERT_GE(initial_plan.size(), 4u) << init.err;

  const std::string program = dir_ / "SOFT.RUN";
  const ProgramRun build = Pack({description, "-o", program});
  ASSERT_EQ(build.status, 0) << build.err;
  const std::vector<unsigned long> plan = PlannedClusters(build.err);
  EXPECT_EQ(plan, initial_plan) << build.err;
  EXPECT_EQ(Pack({description, "-o", dir_ / "QUIET.RUN", "-q"}).err, "");

  const ProgramRun inspect = Pack({"inspect", program});
  EXPECT_EQ(inspect.status, 0) << inspect.out << inspect.err;
  std::size_t diskettes = 0;
  for (std::size_t at = 0; (at = inspect.out.find("  Diskette  ", at)) != std::string::npos; ++at)
    ++diskettes;
  EXPECT_EQ(diskettes, plan.size()) << inspect.out;

  const auto original = TreeOf(dir_ / "SOFT");
  const ProgramRun extract = Pack({"extract", program, "-o", dir_ / "copy", "-q"});
  ASSERT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(TreeOf(dir_ / "copy/SOFT"), original);
  EXPECT_EQ(fs::directory_iterator(dir_ / "copy")->path().filename(), "SOFT");

  const ProgramRun own = RunCommand({program, "--extract", dir_ / "own", "--accept", "-q"});
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(TreeOf(dir_ / "own/SOFT"), original);

  ExpectImagesAsPlanned(dir_, program, plan);
}

// A diskette filled to its last cluster is made as planned, and what is one byte more
// goes onto the next one.
TEST_F(TreeSpreadTest, ADisketteFilledToItsLastCluster) {
  dir_.WriteFile("FULL/A.BIN", NoiseBytes(2846 * 512, 7));
  dir_.WriteFile("FULL/B.BIN", NoiseBytes(512, 8));
  dir_.WriteFile("FULL/C.BIN", NoiseBytes(1, 9));
  const std::string description = dir_ / "full.toml";
  ASSERT_EQ(Pack({"init", dir_ / "FULL", "-o", description, "-q"}).status, 0);
  const std::string program = dir_ / "FULL.RUN";
  const ProgramRun build = Pack({description, "-o", program});
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_NE(build.err.find("disk 1 (DISK1.EXE): 2 files, 1457664 bytes used, 0 bytes free"),
            std::string::npos)
      << build.err;
  const std::vector<unsigned long> plan = PlannedClusters(build.err);
  ASSERT_EQ(plan, (std::vector<unsigned long>{2847, 1}));
  ExpectImagesAsPlanned(dir_, program, plan);
}

// A bootable first disk leaves the room its system files take, as measured.
TEST_F(TreeSpreadTest, ABootableDiskLeavesRoomForTheSystemFiles) {
  dir_.WriteFile("sys/IO.SYS", NoiseBytes(40000, 21));
  dir_.WriteFile("sys/MSDOS.SYS", NoiseBytes(38000, 22));
  dir_.WriteFile("sys/COMMAND.COM", NoiseBytes(54000, 23));
  const std::string description = dir_ / "soft.toml";
  ASSERT_EQ(Pack({"init", dir_ / "SOFT", "-o", description, "-q"}).status, 0);
  std::string text = testsupport::ReadFile(description).value_or("");
  const std::size_t first = text.find("FileName = \"DISK1.EXE\"\n");
  ASSERT_NE(first, std::string::npos);
  text.insert(first, "Bootable = true\n");
  dir_.WriteFile("boot.toml", text);
  const std::string program = dir_ / "BOOT.RUN";
  const testsupport::EnvScope system_files("DERVANTO_SYSTEM_FILES", dir_ / "sys");
  const ProgramRun build = Pack({dir_ / "boot.toml", "-o", program});
  ASSERT_EQ(build.status, 0) << build.err;
  const std::vector<unsigned long> plan = PlannedClusters(build.err);
  ASSERT_FALSE(plan.empty()) << build.err;
  ExpectImagesAsPlanned(dir_, program, plan, dir_ / "sys");
}

TEST_F(TreeSpreadTest, RefusalsNameWhatIsWrong) {
  const std::string description = dir_ / "soft.toml";
  ASSERT_EQ(Pack({"init", dir_ / "SOFT", "-o", description, "-q"}).status, 0);
  const std::string text = testsupport::ReadFile(description).value_or("");

  // init never replaces a file.
  ProgramRun run = Pack({"init", dir_ / "SOFT", "-o", description});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("soft.toml: exists already"), std::string::npos) << run.err;
  EXPECT_EQ(testsupport::ReadFile(description).value_or(""), text);

  // A description with one [[Disk]] too few says how many the tree fills, with the plan.
  const std::size_t last = text.rfind("\n# disk ");
  ASSERT_NE(last, std::string::npos);
  dir_.WriteFile("short.toml", text.substr(0, last + 1));
  run = Pack({dir_ / "short.toml", "-o", dir_ / "SHORT.RUN"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Tree: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("add 1 [[Disk]] table(s)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("quenby-pack: disk 1 (DISK1.EXE): "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("quenby-pack: disk 4: "), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "SHORT.RUN"));

  // The disks of the tree extract into one folder.
  std::string other = text;
  const std::size_t second = other.find("DstSubDir = \"SOFT\"", other.find("DISK2.EXE"));
  other.replace(second, 18, "DstSubDir = \"ELSE\"");
  dir_.WriteFile("other.toml", other);
  run = Pack({dir_ / "other.toml", "-o", dir_ / "OTHER.RUN"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Disk 2 DstSubDir: \"ELSE\" differs from \"SOFT\""), std::string::npos)
      << run.err;

  // A file larger than a diskette, by name and size, both from init and from the build.
  dir_.WriteFile("SOFT/DATA/HUGE.BIN", NoiseBytes(1500000, 99));
  run = Pack({"init", dir_ / "SOFT", "-o", dir_ / "again.toml"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("SOFT/DATA/HUGE.BIN: 1500000 bytes, larger than a diskette holds"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "again.toml"));
  run = Pack({description, "-o", dir_ / "HUGE.RUN"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Tree: " + (dir_ / "SOFT/DATA/HUGE.BIN") + ": 1500000 bytes"),
            std::string::npos)
      << run.err;

  // A folder too large for the Files of one disk is pointed to the Tree.
  dir_.WriteFile("files.toml",
                 "ExeName = \"X\"\n[[Disk]]\nFileName = \"D1.EXE\"\nFiles = \"SOFT\"\n");
  run = Pack({dir_ / "files.toml", "-o", dir_ / "X.RUN"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("a formatted 1.44 Mb diskette holds 1457664; to spread the folder over "
                         "several diskettes, name it as the description's Tree"),
            std::string::npos)
      << run.err;

  // A disk without Files or Payload needs a Tree.
  dir_.MakeDir("one");
  dir_.WriteFile("notree.toml", "ExeName = \"X\"\n[[Disk]]\nFileName = \"D1.EXE\"\n");
  run = Pack({dir_ / "notree.toml", "-o", dir_ / "X.RUN"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("notree.toml:2: Disk 1 Files: missing: give Files"), std::string::npos)
      << run.err;
}

}  // namespace
