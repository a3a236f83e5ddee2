// How payloads are packed: the order of the entries, the two compression paths (whole in
// memory up to diskette size, streamed above it), and several disks packed at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "payload/entry_order.h"
#include "payload/payload_writer.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/builder.h"
#include "tools/pack/parallel_packing.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

// Text of `words` words drawn from a vocabulary chosen by `seed`: the same seed gives
// texts that share most of their 5-byte sequences, different seeds few. Odd seeds write in
// lower case, even ones in capitals, so that the two share none at all.
std::string Prose(unsigned seed, int words, unsigned variant = 0) {
  const char first = seed % 2 ? 'a' : 'A';
  std::mt19937 vocabulary(seed);
  std::vector<std::string> dictionary;
  for (int i = 0; i < 200; ++i) {
    std::string w;
    for (int k = 0; k < 3 + static_cast<int>(vocabulary() % 6); ++k)
      w += static_cast<char>(first + vocabulary() % 26);
    dictionary.push_back(w);
  }
  // A variant is the same text with every 97th word changed, as two editions of a licence.
  std::mt19937 pick(seed * 7919u);
  std::string text;
  for (int i = 0; i < words; ++i) {
    const std::size_t word = pick() % dictionary.size();
    text += dictionary[(i % 97 == 0 ? word + variant : word) % dictionary.size()] + ' ';
  }
  return text;
}

std::vector<std::string> Names(const std::vector<payload::PackedEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.path);
  return names;
}

TEST(EntryOrder, AlikeTextsFollowEachOtherAndTiesKeepTheFirstIndex) {
  const std::vector<payload::ContentSketch> sketches = {payload::SketchOf(Prose(1, 3000, 0)),
                                                        payload::SketchOf(Prose(2, 3000, 0)),
                                                        payload::SketchOf(Prose(1, 3000, 1)),
                                                        payload::SketchOf(Prose(2, 3000, 1)),
                                                        payload::SketchOf(""),
                                                        payload::SketchOf("")};
  EXPECT_GT(payload::Resemblance(sketches[0], sketches[2]), 32);
  EXPECT_EQ(payload::Resemblance(sketches[0], sketches[1]), 0);
  EXPECT_EQ(payload::Resemblance(sketches[4], sketches[5]), 0);  // empty files share nothing
  EXPECT_EQ(payload::ResemblanceOrder(sketches), (std::vector<std::size_t>{0, 2, 1, 3, 4, 5}));
  EXPECT_TRUE(payload::ResemblanceOrder({}).empty());
}

class PayloadPacking : public testing::Test {
 protected:
  std::vector<payload::PackedEntry> Pack(const std::string& tree, const std::string& payload) {
    std::string error;
    EXPECT_TRUE(payload::WritePayload(testsupport::StubPath(), tree, payload, error)) << error;
    std::vector<payload::PackedEntry> entries;
    EXPECT_TRUE(payload::ListPayload(payload, entries, error)) << error;
    return entries;
  }
  // The stub extracts the payload; the tree comes back whole.
  void ExpectExtracts(const std::string& payload, const std::string& tree) {
    const std::string dest = dir_.MakeDir("dest");
    const auto run = testsupport::RunProgram({payload, "-d", "-o", dest});
    ASSERT_EQ(run.status, 0) << run.out;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      const fs::path copy = dest / entry.path().lexically_relative(tree);
      ASSERT_TRUE(fs::exists(copy)) << copy;
      if (entry.is_regular_file()) {
        EXPECT_EQ(ReadFile(copy), ReadFile(entry.path())) << copy;
      }
    }
    fs::remove_all(dest);
  }
  TempDir dir_{"packing"};
};

// A diskette-sized tree: directories first (each before what it holds), files grouped by
// likeness; the same tree always gives the same bytes, and the stub reads them.
TEST_F(PayloadPacking, SmallTreesGroupAlikeFilesAfterTheirDirectories) {
  dir_.WriteFile("tree/A.TXT", Prose(1, 2000, 0));
  dir_.WriteFile("tree/B.TXT", Prose(2, 2000, 0));
  dir_.WriteFile("tree/C.TXT", Prose(1, 2000, 1));
  dir_.WriteFile("tree/SUB/D.TXT", Prose(2, 2000, 1));
  dir_.WriteFile("tree/SUB/DEEP/E.TXT", Prose(3, 100));
  const std::string tree = dir_ / "tree";
  const auto entries = Pack(tree, dir_ / "ONE.EXE");
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"SUB", "SUB/DEEP", "A.TXT", "C.TXT", "B.TXT",
                                                      "SUB/D.TXT", "SUB/DEEP/E.TXT"}));
  Pack(tree, dir_ / "TWO.EXE");
  EXPECT_EQ(ReadFile(dir_ / "ONE.EXE"), ReadFile(dir_ / "TWO.EXE"));
  ExpectExtracts(dir_ / "ONE.EXE", tree);
}

// Past diskette size the archive is streamed in name order and still reads back.
TEST_F(PayloadPacking, LargeTreesAreStreamedInNameOrder) {
  dir_.WriteFile("big/Z.DAT", Prose(4, 700000));  // about 4.5 MB
  dir_.WriteFile("big/A/B.TXT", Prose(1, 100));
  const std::string tree = dir_ / "big";
  const auto entries = Pack(tree, dir_ / "BIG.EXE");
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"A", "A/B.TXT", "Z.DAT"}));
  ExpectExtracts(dir_ / "BIG.EXE", tree);
}

TEST(PackingWorkers, CappedByTheJobsAndTheLimit) {
  EXPECT_EQ(pack::PackingWorkers(4, 2), 2);
  EXPECT_EQ(pack::PackingWorkers(4, 0), 1);
  EXPECT_EQ(pack::PackingWorkers(100, 15), pack::kMaxPackingWorkers);
  EXPECT_EQ(pack::PackingWorkers(3, 15), 3);
  EXPECT_GE(pack::PackingWorkers(0, 15), 1);
}

// The same description gives the same program with one worker or many; a failure is
// that of the first disk that fails, whatever the workers.
TEST_F(PayloadPacking, ParallelBuildsMatchTheSerialOneAndReportTheFirstFailure) {
  std::string description = "ExeName = \"PAR\"\n";
  for (int i = 1; i <= 6; ++i) {
    dir_.WriteFile("d" + std::to_string(i) + "/F.TXT", Prose(static_cast<unsigned>(i), 3000));
    description += "[[Disk]]\nFileName = \"DISK" + std::to_string(i) + ".EXE\"\nFiles = \"d" +
                   std::to_string(i) + "\"\n";
  }
  pack::BuildOptions options;
  options.description = dir_.WriteFile("par.toml", description);
  options.runtime = testsupport::RuntimePath();
  options.stub = testsupport::StubPath();
  std::string error;
  for (int jobs : {1, 3, 6}) {
    options.jobs = jobs;
    options.output = dir_ / ("PAR" + std::to_string(jobs) + ".EXE");
    ASSERT_TRUE(pack::BuildProgram(options, error)) << error;
  }
  EXPECT_EQ(ReadFile(dir_ / "PAR1.EXE"), ReadFile(dir_ / "PAR3.EXE"));
  EXPECT_EQ(ReadFile(dir_ / "PAR1.EXE"), ReadFile(dir_ / "PAR6.EXE"));

  // Disks 2 and 5 cannot be packed (their directories are gone): every worker count
  // reports disk 2.
  std::vector<pack::PackJob> jobs;
  for (int i = 1; i <= 6; ++i)
    jobs.push_back({i, dir_ / ("d" + std::to_string(i)), dir_ / ("job" + std::to_string(i))});
  jobs[1].files = dir_ / "missing2";
  jobs[4].files = dir_ / "missing5";
  for (int workers : {1, 2, 6}) {
    SCOPED_TRACE(workers);
    EXPECT_FALSE(pack::PackAll(testsupport::StubPath(), jobs, workers, error));
    EXPECT_EQ(error.rfind("Disk 2: " + (dir_ / "missing2"), 0), 0u) << error;
  }
}

}  // namespace
