// How payloads are packed: the order of the entries and the two compression paths (whole
// in memory up to diskette size, streamed above it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "payload/entry_order.h"
#include "payload/payload_writer.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Prose;
using testsupport::ReadFile;
using testsupport::TempDir;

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

}  // namespace
