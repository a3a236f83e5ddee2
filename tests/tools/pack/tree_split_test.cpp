// The split of one tree over diskettes: cluster by cluster as the formatted diskette holds
// it, in the tree's order, a directory kept on one diskette where it fits one.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "payload/diskette_room.h"
#include "tests/support/temp_dir.h"
#include "tools/pack/tree_split.h"

namespace {

using pack::DiskReserve;
using pack::TreeEntry;
using payload::DisketteRoom;

// Checks pack::SplitTree against a table of trees whose sizes lie at or near a diskette's limits,
// and pack::ReadTree against a small folder on disk. Sizes are mostly written in clusters, so that
// a single byte more or less decides where a file goes. SplitTree gets a list of entries and the
// reserves of the disks, and fills one share per diskette with its paths and its room. The table
// names the ends and length of each share, and the test adds that no file is lost or doubled.
constexpr std::uint64_t kCluster = 512;
constexpr std::uint64_t kClusters = payload::kDisketteDataClusters;  // 2847

TreeEntry File(std::string path, std::uint64_t size) { return {std::move(path), false, size}; }
TreeEntry Dir(std::string path) { return {std::move(path), true, 0}; }

// `count` one-byte files NAME0 ... in `dir` (empty for the root).
std::vector<TreeEntry> SmallFiles(const std::string& dir, int count) {
  // One byte still takes a whole cluster, so `count` files cost `count` clusters and as many
  // directory entries. The names are in number order, not sorted (F2 comes before F10), and the
  // expected last entries rely on the split keeping the order of the list.
  std::vector<TreeEntry> files;
  for (int i = 0; i < count; ++i)
    files.push_back(File((dir.empty() ? "" : dir + "/") + "F" + std::to_string(i), 1));
  return files;
}

std::vector<TreeEntry> Join(std::vector<std::vector<TreeEntry>> parts) {
  std::vector<TreeEntry> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A case with an `error` expects a refusal, and its `ends` and `counts` stay empty; otherwise both
// have one element per expected diskette.
struct SplitCase {
  const char* name;
  std::vector<TreeEntry> tree;
  std::vector<DiskReserve> reserves;
  // Per disk: its first and last entry and how many it holds; or the error's start.
  std::vector<std::vector<std::string>> ends;
  std::vector<std::size_t> counts;
  std::string error = {};
};

// The first number is clusters kept free, the second is root directory entries. With 280 clusters
// reserved, 2567 of 2847 remain, which is the 1314304 bytes named in the last case's error.
const DiskReserve kLabel{0, 1};
const DiskReserve kBootable{280, 4};  // the system files' reserve and the label

std::vector<SplitCase> Cases() {
  return {
      {"the label and two files fill one diskette exactly",
       {File("A.BIN", (kClusters - 1) * kCluster), File("B.BIN", kCluster)},
       {kLabel},
       {{"A.BIN", "B.BIN"}},
       {2}},
      {"one byte more goes onto the next diskette",
       {File("A.BIN", (kClusters - 1) * kCluster), File("B.BIN", kCluster + 1)},
       {kLabel},
       {{"A.BIN", "A.BIN"}, {"B.BIN", "B.BIN"}},
       {1, 1}},
      {"a sub-directory's own cluster counts",
       {Dir("D"), File("D/A.BIN", (kClusters - 2) * kCluster), File("D/B.BIN", kCluster)},
       {kLabel},
       {{"D", "D/B.BIN"}},
       {3}},
      {"a directory's 17th entry takes a second cluster",
       Join({{Dir("D")}, SmallFiles("D", 15), {File("Z.BIN", (kClusters - 17) * kCluster)}}),
       {kLabel},
       {{"D", "Z.BIN"}},
       {17}},
      {"and one byte more leaves the last file for the next diskette",
       Join({{Dir("D")}, SmallFiles("D", 15), {File("Z.BIN", (kClusters - 17) * kCluster + 1)}}),
       {kLabel},
       {{"D", "D/F14"}, {"Z.BIN", "Z.BIN"}},
       {16, 1}},
      {"the root holds 224 entries, the label one of them",
       SmallFiles("", 224),
       {kLabel},
       {{"F0", "F222"}, {"F223", "F223"}},
       {223, 1}},
      {"the root holds 224 entries without a label",
       SmallFiles("", 224),
       {DiskReserve{0, 0}},
       {{"F0", "F223"}},
       {224}},
      {"a directory that does not fit the rest goes whole onto the next diskette",
       {File("A.BIN", 1000000), Dir("D"), File("D/X.BIN", 300000), File("D/Y.BIN", 300000),
        File("Z.TXT", 10)},
       {kLabel},
       {{"A.BIN", "A.BIN"}, {"D", "Z.TXT"}},
       {1, 4}},
      {"a directory larger than a diskette is made again on each diskette it spans",
       {Dir("D"), Dir("D/S"), File("D/S/A.BIN", 600000), File("D/S/B.BIN", 600000),
        File("D/S/C.BIN", 600000), File("E.TXT", 5)},
       {kLabel},
       {{"D", "D/S/B.BIN"}, {"D", "E.TXT"}},
       {4, 4}},
      {"a bootable first disk keeps room for the system files",
       {File("A.BIN", 1300000), File("B.BIN", 1300000)},
       {kBootable, kLabel},
       {{"A.BIN", "A.BIN"}, {"B.BIN", "B.BIN"}},
       {1, 1}},
      {"parents that are not listed are implied",
       {File("D/A.BIN", 10)},
       {kLabel},
       {{"D", "D/A.BIN"}},
       {2}},
      {"a file larger than a diskette is refused with its name and size",
       {File("SMALL.TXT", 1), Dir("D"), File("D/HUGE.BIN", 1457665)},
       {kLabel},
       {},
       {},
       "D/HUGE.BIN: 1457665 bytes, larger than a diskette holds (1457664 bytes"},
      {"a file that only a diskette without system files holds is refused on a bootable one",
       {File("BIG.BIN", 1400000)},
       {kBootable},
       {},
       {},
       "BIG.BIN: 1400000 bytes, larger than a diskette holds (1314304 bytes"},
  };
}

TEST(TreeSplitTest, SpreadsTreesOverDiskettes) {
  for (const SplitCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<pack::DiskShare> shares;
    std::string error;
    const bool split = pack::SplitTree(c.tree, c.reserves, shares, error);
    if (!c.error.empty()) {
      EXPECT_FALSE(split);
      // Only the start is compared, so a case need not spell out the rest of the message.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      continue;
    }
    ASSERT_TRUE(split) << error;
    // The loop below indexes `ends` and `counts` by disk, so a differing number of shares has to
    // stop the test here.
    ASSERT_EQ(shares.size(), c.ends.size());
    // A multiset keeps duplicates, so a file placed on two diskettes counts 2 and fails.
    // Directories are left out of that check because a spanning one is rightly repeated.
    std::multiset<std::string> files;
    for (std::size_t d = 0; d < shares.size(); ++d) {
      const auto& paths = shares[d].paths;
      ASSERT_FALSE(paths.empty());
      EXPECT_EQ(paths.front(), c.ends[d][0]) << "disk " << d + 1;
      EXPECT_EQ(paths.back(), c.ends[d][1]) << "disk " << d + 1;
      EXPECT_EQ(paths.size(), c.counts[d]) << "disk " << d + 1;
      EXPECT_TRUE(shares[d].room.Fits()) << "disk " << d + 1;
      for (const std::string& p : paths) files.insert(p);
    }
    // Every file of the tree is on exactly one diskette.
    for (const TreeEntry& e : c.tree) {
      if (!e.directory) {
        EXPECT_EQ(files.count(e.path), 1u) << e.path;
      }
    }
  }
}

TEST(TreeSplitTest, ExactFitLeavesNothingFree) {
  std::vector<pack::DiskShare> shares;
  std::string error;
  // B.BIN's single byte is charged as a full cluster: 2846 + 1 clusters are used, and nothing is
  // free although the file sizes add up to less.
  const std::vector<TreeEntry> tree = {File("A.BIN", (kClusters - 1) * kCluster), File("B.BIN", 1)};
  ASSERT_TRUE(pack::SplitTree(tree, std::vector{kLabel}, shares, error)) << error;
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].room.used_bytes(), payload::kDisketteDataBytes);
  EXPECT_EQ(shares[0].room.free_bytes(), 0u);
  // The label and the two files.
  EXPECT_EQ(shares[0].room.root_entries(), 3u);
}

// The tree's order: each folder's names sorted byte-wise, a folder before its contents,
// its contents before the next name (whatever sorts between them as a whole path).
TEST(TreeSplitTest, ReadsTheTreeInItsOrder) {
  testsupport::TempDir dir("tree-split");
  dir.WriteFile("T/B.TXT", "bb");
  dir.WriteFile("T/A-B/X.TXT", "x");
  dir.WriteFile("T/A/Y.TXT", "yyy");
  dir.MakeDir("T/EMPTY");
  std::vector<TreeEntry> entries;
  std::string error;
  ASSERT_TRUE(pack::ReadTree(dir / "T", entries, error)) << error;
  std::vector<std::string> order;
  for (const TreeEntry& e : entries) order.push_back(e.path + (e.directory ? "/" : ""));
  // As whole paths "A-B/X.TXT" would sort before "A/Y.TXT", since "-" (0x2D) is below "/" (0x2F).
  // Compared name by name, "A" comes first as the shorter prefix of "A-B".
  EXPECT_EQ(order,
            (std::vector<std::string>{"A/", "A/Y.TXT", "A-B/", "A-B/X.TXT", "B.TXT", "EMPTY/"}));
  EXPECT_EQ(entries[1].size, 3u);

  // The checks of a disk's files hold for the tree: a name DOS cannot hold is refused.
  dir.WriteFile("T/A/too-long-name.txt", "");
  EXPECT_FALSE(pack::ReadTree(dir / "T", entries, error));
  EXPECT_NE(error.find("too-long-name.txt"), std::string::npos) << error;
}

}  // namespace
