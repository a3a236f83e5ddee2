// quenby-pack extract and images against the program itself: the same distribution
// copied to the hard disk and made into master diskettes in a pseudo-terminal, then
// extracted and imaged by the builder, gives the same files and the same diskettes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/file_tree.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pty::Key;
using namespace std::chrono_literals;

// Disk 1 has a DstSubDir and disk 2 has none, so one distribution covers both a subfolder and the
// destination's own top level. No InstallFile is set, and the copy test expects the program to end
// right after its success message.
const char* const kDescription = R"(ExeName = "cmpset"
Version = "CMP01"
ProductTitle = "Compare Set"
HDDCopy = true
DftDstPath = "C:\\SOFT"

[[Disk]]
FileName = "DISK1.EXE"
Bootable = true
DstSubDir = "PROG"
Label = "CMP_ONE"
Files = "disk1"

[[Disk]]
FileName = "DISK2.EXE"
Label = "CMP_TWO"
Files = "disk2"
)";

using Bytes = std::string;

using testsupport::TreeOf;

// The FAT12 entry of cluster n.
unsigned FatEntry(const Bytes& image, unsigned n) {
  // The table starts at byte 512, after the boot sector, and two 12-bit entries share three bytes.
  // Cluster 2 is read from byte 515 and cluster 3 from byte 516, so both reads include the shared
  // byte 516.
  const std::size_t at = 512 + n * 3 / 2;
  const unsigned pair =
      static_cast<unsigned char>(image[at]) | static_cast<unsigned char>(image[at + 1]) << 8;
  // An odd cluster owns the upper 12 bits of the little-endian pair, an even one the lower 12.
  return n % 2 ? pair >> 4 : pair & 0xFFF;
}

// Clears what differs from one format to the next: the serial number, and the times of
// the volume label and of the directories (made "now"; files keep their own times).
void ClearVolatileFields(Bytes& image, std::size_t directory, std::size_t entries) {
  for (std::size_t i = 0; i < entries; ++i) {
    char* e = &image[directory + 32 * i];
    // A zero first byte marks the end of the directory; no entry after it is in use.
    if (e[0] == 0) return;
    const auto attributes = static_cast<unsigned char>(e[11]);
    // Deleted entries (0xE5) and plain files are left as they are, so a difference in a file's
    // times still fails the comparison. The mask 0x18 selects volume labels (0x08) and directories
    // (0x10).
    if (static_cast<unsigned char>(e[0]) == 0xE5 || !(attributes & 0x18)) continue;
    // Bytes 13 to 19 hold the creation time and the access date, 22 to 25 the time of the last
    // write. The start cluster at 26 stays, because the walk below needs it and the layout is to
    // be compared too.
    std::fill(e + 13, e + 20, '\0');
    std::fill(e + 22, e + 26, '\0');
    // The "." and ".." entries point back to the directory itself and its parent; following them
    // would recurse without end.
    if ((attributes & 0x10) && e[0] != '.') {
      // Follows the subdirectory's cluster chain until an end mark (0xFF8 and up). A cluster is
      // one sector of 16 entries, and cluster 2 lies at sector 33, after 1 boot sector, 2 tables
      // of 9 and 14 sectors of root directory.
      for (unsigned c = static_cast<unsigned char>(e[26]) | static_cast<unsigned char>(e[27]) << 8;
           c >= 2 && c < 0xFF8; c = FatEntry(image, c))
        ClearVolatileFields(image, (33 + c - 2) * 512, 16);
    }
  }
}

Bytes Comparable(const std::string& path) {
  Bytes image = testsupport::ReadFile(path).value_or("");
  // Only an image of 2880 sectors of 512 bytes has the offsets used below. Anything else,
  // including the empty result for an unreadable file, comes back unchanged, so callers check the
  // size first.
  if (image.size() != 1474560) return image;
  // Bytes 39 to 42 of the boot sector are the volume serial number.
  std::fill(image.begin() + 39, image.begin() + 43, '\0');
  // The root directory starts at sector 19, after the boot sector and both tables, and has 224
  // entries.
  ClearVolatileFields(image, 19 * 512, 224);
  return image;
}

class PackCommandsE2eTest : public ::testing::Test {
 protected:
  // Must stay the first member: the initialisers below build their paths from it.
  testsupport::TempDir tmp{"packe2e"};
  std::string drive_c = tmp.MakeDir("c");
  std::string slot = tmp / "A.img";
  std::string program = tmp / "CMPSET.EXE";

  void SetUp() override {
    std::string missing;
    if (!e2e::ProgramsBuilt({"quenby", "quenby-pack", "quenby-sfx", "FORMAT.COM"}, missing))
      GTEST_SKIP() << missing << " is not built";
    tmp.WriteFile("src/disk1/README.TXT", "Read me.\r\n");
    tmp.WriteFile("src/disk1/SUB/DATA.BIN", testsupport::NoiseBytes(60000, 1), 0600);
    tmp.WriteFile("src/disk1/SUB/DEEP/NOTE.TXT", "deep\n");
    tmp.WriteFile("src/disk2/FILE2.DAT", testsupport::NoiseBytes(90000, 2), 0640);
    tmp.WriteFile("sys/IO.SYS", "system file one\n");
    tmp.WriteFile("sys/COMMAND.COM", "system file two\n");
    ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, kDescription, program));
    tmp.WriteFile("A.img", "");
  }

  bool Start(pty::PtySession& session) {
    const char* path = std::getenv("PATH");
    // The folder of the built FORMAT.COM goes to the front of PATH, so that it is found before any
    // other program of that name.
    return session.Start(
        {.argv = {program},
         .environment = {{"DERVANTO_DRIVE_C", drive_c},
                         {"DERVANTO_CURRENT_DRIVE", "C"},
                         {"DERVANTO_DRIVE_A", slot},
                         {"DERVANTO_SYSTEM_FILES", tmp / "sys"},
                         {"TMP", tmp.MakeDir("tmp")},
                         {"PATH", fs::path(pty::BinPath("FORMAT.COM")).parent_path().string() +
                                      ":" + (path ? path : "/usr/bin:/bin")}},
         .directory = drive_c});
  }

  // Runs quenby-pack with the given arguments. A failure is reported here with the tool's output,
  // and the returned status lets the caller stop the test with an ASSERT.
  int Pack(const std::vector<std::string>& args) {
    std::vector<std::string> command = {pty::BinPath("quenby-pack")};
    command.insert(command.end(), args.begin(), args.end());
    std::string output;
    const int status = e2e::Capture(command, output);
    EXPECT_EQ(status, 0) << output;
    return status;
  }
};

TEST_F(PackCommandsE2eTest, ExtractGivesWhatTheHardDiskCopyGives) {
  pty::PtySession session;
  ASSERT_TRUE(Start(session)) << session.Error();
  ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
  ASSERT_NO_FATAL_FAILURE(e2e::StartCopyIntoNewFolder(session));
  ASSERT_TRUE(session.WaitForText("The software has been successfully copied", 60s))
      << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();

  ASSERT_EQ(Pack({"extract", program, "-o", tmp / "out"}), 0);
  const auto copied = TreeOf(drive_c + "/SOFT");
  // Without these two checks, a pair of equally incomplete trees would pass the comparison at the
  // end.
  EXPECT_TRUE(copied.count("PROG/SUB/DEEP/NOTE.TXT")) << "disk 1 goes to PROG";
  EXPECT_TRUE(copied.count("FILE2.DAT"));
  EXPECT_EQ(TreeOf(tmp / "out"), copied);
}

TEST_F(PackCommandsE2eTest, ImagesAreTheMasterDiskettes) {
  pty::PtySession session;
  ASSERT_TRUE(Start(session)) << session.Error();
  ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
  ASSERT_TRUE(session.WaitForText("Create master diskettes")) << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("(A/B)")) << session.Failure();
  session.SendKey(Key::kEnter);
  for (int disk = 1; disk <= 2; ++disk) {
    ASSERT_TRUE(session.WaitForText("to create the disk #" + std::to_string(disk) + "/2..."))
        << session.Failure();
    // Changes the diskette while the program waits at the prompt: the finished image is moved
    // aside and an empty file takes its place under the same path. This has to happen before
    // Enter, or disk 2 would be written over disk 1.
    if (disk == 2) {
      fs::rename(slot, tmp / "disk1.img");
      tmp.WriteFile("A.img", "");
    }
    session.SendKey(Key::kEnter);
    ASSERT_TRUE(session.WaitForText(
        "The disk number " + std::to_string(disk) + " has been successfully created.", 60s))
        << session.Failure();
    session.SendKey(Key::kEnter);
  }
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
  fs::rename(slot, tmp / "disk2.img");

  // The same system files as the program got through DERVANTO_SYSTEM_FILES, since disk 1 is
  // bootable and its contents would differ otherwise.
  ASSERT_EQ(Pack({"images", program, "-o", tmp / "images", "--system-files", tmp / "sys"}), 0);
  for (int disk = 1; disk <= 2; ++disk) {
    const std::string name = "disk" + std::to_string(disk) + ".img";
    SCOPED_TRACE(name);
    const Bytes master = Comparable(tmp / name);
    // Rules out a missing or short master, which would otherwise equal an image that is missing in
    // the same way.
    ASSERT_EQ(master.size(), 1474560u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary images of 1.4 MB.
    EXPECT_TRUE(Comparable(tmp / ("images/" + name)) == master)
        << "the image differs from the master diskette";
    std::string report;
    // Checks the image file as quenby-pack wrote it, since the fields were cleared only in memory;
    // -n keeps fsck.fat from changing it.
    EXPECT_EQ(e2e::Capture({"fsck.fat", "-n", tmp / ("images/" + name)}, report), 0) << report;
  }
}

}  // namespace
