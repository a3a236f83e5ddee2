// Builds that repeat to the byte: with SOURCE_DATE_EPOCH set, two builds of the same set
// from two copies of its files (made at different times) give the same distribution and
// the same diskette images.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/datafile_maker.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvScope;
using testsupport::RunOptions;
using testsupport::Sink;
using testsupport::TempDir;

// The demo set copied to `to`, every file stamped with `when`.
void CopyDemo(const fs::path& to, fs::file_time_type when) {
  fs::copy(fs::path(DERVANTO_SOURCE_DIR) / "examples/demo", to, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(to)) fs::last_write_time(entry, when);
}

int Pack(const std::vector<std::string>& args) {
  std::vector<std::string> full = {testsupport::BinDir() + "/quenby-pack"};
  full.insert(full.end(), args.begin(), args.end());
  const auto run = testsupport::RunProgram(full, RunOptions{.errors = Sink::kCapture});
  EXPECT_EQ(run.status, 0) << run.err << run.failure;
  return run.status;
}

TEST(ReproducibleBuild, TwoCopiesGiveTheSameDistributionAndImages) {
  TempDir dir;
  const auto now = fs::file_time_type::clock::now();
  CopyDemo(fs::path(dir.path()) / "a", now - std::chrono::hours(24 * 400));
  CopyDemo(fs::path(dir.path()) / "b", now);
  EnvScope epoch("SOURCE_DATE_EPOCH", "1700000000");
  for (const char* copy : {"a", "b"}) {
    const fs::path root = fs::path(dir.path()) / copy;
    ASSERT_EQ(Pack({(root / "demo.toml").string(), "-o", (root / "DEMO.EXE").string()}), 0);
    ASSERT_EQ(Pack({"images", (root / "DEMO.EXE").string(), "-o", (root / "img").string()}), 0);
  }
  EXPECT_EQ(testsupport::ReadFile((fs::path(dir.path()) / "a/DEMO.EXE").string()),
            testsupport::ReadFile((fs::path(dir.path()) / "b/DEMO.EXE").string()));
  for (const char* image : {"disk1.img", "disk2.img", "disk3.img"}) {
    EXPECT_EQ(testsupport::ReadFile((fs::path(dir.path()) / "a/img" / image).string()),
              testsupport::ReadFile((fs::path(dir.path()) / "b/img" / image).string()))
        << image;
  }
}

// Without it, every entry keeps its file's own time, as before.
TEST(ReproducibleBuild, WithoutAnEpochEachFileKeepsItsTime) {
  TempDir dir;
  CopyDemo(fs::path(dir.path()) / "a", fs::file_time_type::clock::now());
  CopyDemo(fs::path(dir.path()) / "b", fs::file_time_type::clock::now() - std::chrono::hours(1));
  EnvScope epoch("SOURCE_DATE_EPOCH", std::nullopt);
  ASSERT_EQ(Pack({(fs::path(dir.path()) / "a/demo.toml").string(), "-o",
                  (fs::path(dir.path()) / "A.EXE").string()}),
            0);
  ASSERT_EQ(Pack({(fs::path(dir.path()) / "b/demo.toml").string(), "-o",
                  (fs::path(dir.path()) / "B.EXE").string()}),
            0);
  EXPECT_NE(testsupport::ReadFile((fs::path(dir.path()) / "A.EXE").string()),
            testsupport::ReadFile((fs::path(dir.path()) / "B.EXE").string()));
}

}  // namespace
