// Entries at the stub's edges, into a folder and onto a diskette: sparse files written to
// their declared size, files larger than the destination refused before anything of them
// is written, and names deeper or longer than the destination takes refused, never a
// crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fat12/fat12.h"
#include "payload/payload_format.h"
#include "platform/fat12_file.h"
#include "tests/support/bin_dir.h"
#include "tests/support/result_message.h"
#include "tests/support/run_program.h"
#include "tests/support/small_volume.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tartest::TarEntry;
using testsupport::EnvScope;
using testsupport::ProgramRun;
using testsupport::ReadFile;
using testsupport::TempDir;

const std::string kStub = testsupport::BinPath("quenby-sfx");

// A program that does not exit normally (a crash) fails the test.
ProgramRun RunStub(const std::vector<std::string>& args) {
  ProgramRun run = testsupport::RunProgram(
      args, {.output = testsupport::Sink::kCapture, .errors = testsupport::Sink::kCapture});
  if (!run.failure.empty()) ADD_FAILURE() << run.failure;
  return run;
}

TarEntry File(std::string name, std::string data) {
  TarEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

TarEntry Sparse(std::string name, std::int64_t size,
                std::vector<std::pair<std::int64_t, std::int64_t>> regions) {
  TarEntry e;
  e.name = std::move(name);
  e.size = size;
  for (const auto& [offset, length] : regions) {
    for (std::int64_t i = 0; i < length; ++i) e.data += static_cast<char>('a' + (offset + i) % 26);
  }
  e.regions = std::move(regions);
  return e;
}

std::string Repeat(const std::string& part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

enum class Where { kFolder, kDiskette };

// A payload of `entries` extracted with -d -o into a fresh folder or a freshly formatted
// diskette in drive A (below `subdirectory` there).
class Destination {
 public:
  Destination(Where where, const std::vector<TarEntry>& entries, std::string subdirectory = "")
      : where_(where), subdirectory_(std::move(subdirectory)) {
    const auto stub = ReadFile(kStub);
    EXPECT_TRUE(stub.has_value()) << kStub;
    payload_ = dir_.WriteFile(
        "DISK1.EXE", tartest::PayloadOf(stub.value_or(""), tartest::MakeTarGz(entries)), 0755);
    if (where_ == Where::kDiskette) {
      std::string error;
      EXPECT_TRUE(testsupport::Succeeded(platform::FormatFat12(dir_ / "A.img", {}), error))
          << error;
    }
  }

  ProgramRun Extract(bool restore_directories = true) {
    EnvScope drive("DERVANTO_DRIVE_A", dir_ / "A.img");
    std::vector<std::string> args = {payload_, "-o"};
    if (restore_directories) args.push_back("-d");
    args.push_back(where_ == Where::kFolder ? dir_ / "dest" : "A:\\" + subdirectory_);
    return RunStub(args);
  }

  // The file's bytes as extracted (`name` "/" separated, below the subdirectory on a
  // diskette), or nothing when it is not there.
  std::optional<std::string> Read(const std::string& name) const {
    if (where_ == Where::kFolder) {
      if (!fs::exists(dir_ / ("dest/" + name))) return std::nullopt;
      return ReadFile(dir_ / ("dest/" + name));
    }
    std::string error;
    const auto volume = testsupport::OpenVolume(dir_ / "A.img", false, error);
    EXPECT_TRUE(volume) << error;
    std::vector<std::uint8_t> data;
    const std::string path = subdirectory_.empty() ? name : subdirectory_ + "/" + name;
    if (!volume || !volume->ReadFile(path, data).Ok()) return std::nullopt;
    return std::string(data.begin(), data.end());
  }

 private:
  TempDir dir_{"sfx-entries"};
  Where where_;
  std::string subdirectory_;
  std::string payload_;
};

const char* Named(Where where) { return where == Where::kFolder ? "folder" : "diskette"; }

TEST(SfxEntries, SparseFilesAreWrittenToTheirDeclaredSizeOnEveryDestination) {
  const std::vector<TarEntry> cases = {
      Sparse("END.BIN", 1000000, {{0, 4096}}),  // one block, then a hole to the end
      Sparse("MIDDLE.BIN", 30000, {{8192, 100}, {20000, 5000}}),
      Sparse("LAST.BIN", 100000, {{99999, 1}}),
  };
  for (const Where where : {Where::kFolder, Where::kDiskette}) {
    for (const TarEntry& sparse : cases) {
      SCOPED_TRACE(std::string(Named(where)) + " " + sparse.name);
      Destination destination(where, {File("FIRST.TXT", "first"), sparse});
      const ProgramRun run = destination.Extract();
      EXPECT_EQ(run.status, 0) << run.err;
      const auto written = destination.Read(sparse.name);
      ASSERT_TRUE(written.has_value());
      EXPECT_EQ(written->size(), static_cast<std::size_t>(*sparse.size));
      EXPECT_TRUE(*written == tartest::Expanded(sparse)) << "the contents differ";
    }
  }
}

TEST(SfxEntries, AFileLargerThanTheDestinationIsRefusedBeforeAnythingOfItIsWritten) {
  struct Case {
    Where where;
    TarEntry entry;
  };
  const std::vector<Case> cases = {
      {Where::kFolder, Sparse("HUGE.BIN", std::int64_t{1} << 62, {{0, 4096}})},
      {Where::kDiskette, Sparse("HUGE.BIN", std::int64_t{1} << 62, {{0, 4096}})},
      // A byte more than an empty diskette holds for files.
      {Where::kDiskette, Sparse("HUGE.BIN", 1457665, {{0, 10}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Named(c.where)) + " " + std::to_string(*c.entry.size));
    Destination destination(c.where, {File("FIRST.TXT", "first"), c.entry});
    const ProgramRun run = destination.Extract();
    EXPECT_EQ(run.status, payload::kExitFull) << run.err;
    EXPECT_NE(run.err.find("full"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::to_string(*c.entry.size)), std::string::npos) << run.err;
    EXPECT_FALSE(destination.Read("HUGE.BIN").has_value());
    EXPECT_EQ(destination.Read("FIRST.TXT"), "first");
  }
  // At the limit, the diskette takes it.
  Destination at_limit(Where::kDiskette, {Sparse("FULL.BIN", 1457664, {{0, 10}})});
  const ProgramRun run = at_limit.Extract();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(at_limit.Read("FULL.BIN").value_or("").size(), 1457664u);
}

TEST(SfxEntries, ASparseFileLargerThanTheRoomLeftInAFolderIsRefusedBeforeItIsMade) {
  // Its holes would take no room, but the file is made to its declared size: a file of
  // 1,000,000 bytes does not go onto a volume of 256 KiB.
  TempDir dir("sfx-entries");
  testsupport::SmallVolume volume(dir, "256k");
  if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const auto stub = ReadFile(kStub);
  ASSERT_TRUE(stub.has_value()) << kStub;
  const std::string payload = dir.WriteFile(
      "DISK1.EXE",
      tartest::PayloadOf(*stub, tartest::MakeTarGz({File("FIRST.TXT", "first"),
                                                    Sparse("SPARSE.BIN", 1000000, {{0, 10}})})),
      0755);
  const ProgramRun run = RunStub({payload, "-d", "-o", volume.path() + "/SOFT"});
  EXPECT_EQ(run.status, payload::kExitFull) << run.err;
  EXPECT_NE(run.err.find("SPARSE.BIN: the destination is full: the file is 1000000 bytes"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(volume.path() + "/SOFT/FIRST.TXT"), "first");
  EXPECT_FALSE(fs::exists(volume.path() + "/SOFT/SPARSE.BIN"));
}

TEST(SfxEntries, NamesDeeperOrLongerThanTheDestinationTakesAreRefusedWithoutACrash) {
  struct Case {
    const char* what;
    Where where;
    std::string name;
    const char* subdirectory;
    const char* refusal;  // in the message; null: extracted
  };
  const std::string deepest = Repeat("D/", 30000) + "F.TXT";
  const std::vector<Case> cases = {
      {"30,000 directories deep", Where::kFolder, deepest, "", "longer than the destination"},
      {"900 directories deep", Where::kFolder, Repeat("D/", 900) + "F.TXT", "", nullptr},
      {"a part of 300 bytes", Where::kFolder, "SUB/" + std::string(300, 'x'), "",
       "is longer than the destination allows (300 bytes, at most 255)"},
      {"30,000 directories deep", Where::kDiskette, deepest, "", "deeper than the destination"},
      {"63 characters of directories", Where::kDiskette, Repeat("ABC/", 16) + "F.TXT", "", nullptr},
      {"67 characters of directories", Where::kDiskette, Repeat("ABC/", 17) + "F.TXT", "",
       "directories take 67 characters there, at most 63"},
      {"64 with the destination's own", Where::kDiskette, Repeat("ABC/", 15) + "F.TXT", "SOFT",
       "directories take 64 characters there, at most 63"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Named(c.where)) + ": " + c.what);
    Destination destination(c.where, {File("FIRST.TXT", "first"), File(c.name, "deep")},
                            c.subdirectory);
    const ProgramRun run = destination.Extract();
    if (c.refusal == nullptr) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(destination.Read(c.name), "deep");
      continue;
    }
    EXPECT_EQ(run.status, payload::kExitRefused) << run.err.substr(0, 2000);
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err.substr(0, 2000);
    EXPECT_LT(run.err.size(), 1000u) << "the name is shortened in the message";
    EXPECT_EQ(destination.Read("FIRST.TXT"), "first");
  }
  // Without -d only a file's own name is made: depth does not matter.
  Destination flat(Where::kFolder, {File(deepest, "deep")});
  const ProgramRun run = flat.Extract(/*restore_directories=*/false);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
  EXPECT_EQ(flat.Read("F.TXT"), "deep");
}

}  // namespace
