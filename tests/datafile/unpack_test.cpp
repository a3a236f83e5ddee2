// The work directory and the payload files: numbering, the copy with its percentages, the
// overwrite question, the failures and the clean-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datafile/datafile.h"
#include "platform/headless/headless.h"
#include "report/error_report.h"
#include "termcodec/keys.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/program_fixture.h"
#include "tests/support/small_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace {

using testsupport::Bytes;
using testsupport::DataFileRecipe;
using testsupport::MakerDisk;
using testsupport::RecordingDevice;

Bytes Pattern(std::size_t size, unsigned seed) {
  const std::string noise = testsupport::NoiseBytes(size, seed);
  return Bytes(noise.begin(), noise.end());
}

MakerDisk Disk(std::string file_name, Bytes payload) {
  MakerDisk disk;
  disk.FileName = std::move(file_name);
  disk.payload = std::move(payload);
  return disk;
}

Bytes FileBytes(const std::string& path) {
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(testsupport::ReadBytes(path, bytes, error)) << error;
  return bytes;
}

class UnpackTest : public apptest::DriveCTest {
 protected:
  UnpackTest() : DriveCTest("unpack") {}

  std::string program = tmp / "PROGRAM";

  void SetUp() override {
    datafile::WorkDir.clear();
    datafile::PayloadWritten.fill(false);
  }
  void TearDown() override { datafile::RemoveWorkFiles(); }

  void Load(const DataFileRecipe& recipe, const std::string& path) {
    ASSERT_TRUE(apptest::LoadProgram(path, recipe));
  }
  void Load(const DataFileRecipe& recipe) { Load(recipe, program); }

  // The percentages shown, each once, in the order they appeared.
  std::vector<std::string> Percentages(int column) const {
    std::vector<std::string> shown;
    for (const auto& shot : device.presented) {
      const std::string cell = shot.Row(13, column, column + 4);
      if (cell.find('%') == std::string::npos) continue;
      if (shown.empty() || shown.back() != cell) shown.push_back(cell);
    }
    return shown;
  }
};

TEST_F(UnpackTest, CopiesInBlocksWithPercentagesAndPrivateModes) {
  const Bytes payload = Pattern(173517, 1);
  DataFileRecipe recipe;
  recipe.disks = {Disk("DISK1.EXE", payload)};
  Load(recipe);

  ASSERT_EQ(datafile::UnpackPayloads(program), 1);

  EXPECT_EQ(datafile::WorkDir, "C:\\~TMP0000");
  EXPECT_TRUE(datafile::PayloadWritten[1]);
  const std::string host = drive_c + "/~TMP0000/DISK1.EXE";
  EXPECT_EQ(FileBytes(host), payload);
  struct stat st {};
  ASSERT_EQ(::stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((drive_c + "/~TMP0000").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Blocks of 65280, 65280 and 42957 bytes; the path centred, the percentage after it.
  const std::string path = "C:\\~TMP0000\\DISK1.EXE";
  EXPECT_EQ(device.RowText(13, 25, 25 + path.size() - 1), path);
  EXPECT_EQ(Percentages(49), (std::vector<std::string>{" 37 %", " 75 %", "100 %"}));
  EXPECT_NE(device.RowText(12).find("          Please wait...          "), std::string::npos);
  EXPECT_TRUE(device.key_reads.empty());  // no dialog, no question
}

TEST_F(UnpackTest, EmptyPayloadGivesEmptyFileAndNoPercentage) {
  DataFileRecipe recipe;
  recipe.disks = {Disk("EMPTY.EXE", {}), Disk("DISK2.EXE", Pattern(1000, 2))};
  Load(recipe);

  ASSERT_EQ(datafile::UnpackPayloads(program), 1);

  EXPECT_TRUE(FileBytes(drive_c + "/~TMP0000/EMPTY.EXE").empty());
  EXPECT_EQ(FileBytes(drive_c + "/~TMP0000/DISK2.EXE"), Pattern(1000, 2));
  // Only the second disk's copy shows a percentage.
  EXPECT_EQ(Percentages(49), (std::vector<std::string>{"100 %"}));
}

// The payloads are read one after the other without seeking, each for its stated size; a
// program file that ends early leaves the last file short and is no failure.
TEST_F(UnpackTest, StatedSizesDecideWhereEachCopyStartsAndEnds) {
  const Bytes first = Pattern(1000, 13);
  const Bytes second = Pattern(500, 14);
  DataFileRecipe recipe;
  recipe.disks = {Disk("DISK1.EXE", first), Disk("DISK2.EXE", second)};
  recipe.disks[0].payload_size = 900;  // 100 bytes of disk 1 go to disk 2
  recipe.disks[1].payload_size = 700;  // more than is left before the end of the file
  Load(recipe);

  ASSERT_EQ(datafile::UnpackPayloads(program), 1);

  EXPECT_EQ(FileBytes(drive_c + "/~TMP0000/DISK1.EXE"), Bytes(first.begin(), first.begin() + 900));
  Bytes expected(first.begin() + 900, first.end());
  expected.insert(expected.end(), second.begin(), second.end());
  const Bytes trailer = {'E', 'X', '0', '1'};  // then DataLength: the file's last 8 bytes
  expected.insert(expected.end(), trailer.begin(), trailer.end());
  const Bytes written = FileBytes(drive_c + "/~TMP0000/DISK2.EXE");
  ASSERT_EQ(written.size(), 608u);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin()));
  // 608 of 700 bytes: the last percentage shown is 86.
  EXPECT_EQ(Percentages(49), (std::vector<std::string>{"100 %", " 86 %"}));
  EXPECT_TRUE(device.key_reads.empty());  // no dialog
}

// The percentages a copy block by block shows: one after each block of 65280 bytes,
// computed in floating point and truncated, for the bytes that arrive of `stated`.
std::vector<std::string> BlockByBlockPercentages(std::uint32_t stated, std::uint32_t available) {
  std::vector<std::string> shown;
  for (std::uint32_t total = 0; total < stated && total < available;) {
    total += std::min({stated - total, 65280u, available - total});
    char text[8];
    std::snprintf(text, sizeof text, "%3d %%",
                  static_cast<int>(static_cast<double>(total) / stated * 100.0));
    if (shown.empty() || shown.back() != text) shown.push_back(text);
  }
  return shown;
}

// However large the transfers, the screen goes through the same percentages as a copy
// block by block, with one flush for each.
TEST_F(UnpackTest, ShowsThePercentagesOfABlockByBlockCopy) {
  const struct {
    const char* name;
    std::uint32_t size;
    std::optional<std::uint32_t> stated;
  } cases[] = {
      {"a percentage every block or two", 10 * 1048576 + 12345, std::nullopt},
      {"percentages skipped between blocks", 3 * 1048576 + 1, std::nullopt},
      {"a block that ends on a percentage", 65280 * 100, std::nullopt},
      // The program file ends before the stated size: its data trailer's 8 bytes follow
      // the payload.
      {"a program file that ends early", 2 * 1048576, 5 * 1048576},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    datafile::RemoveWorkFiles();
    device.presented.clear();
    const Bytes payload = Pattern(c.size, 7);
    DataFileRecipe recipe;
    recipe.disks = {Disk("DISK1.EXE", payload)};
    recipe.disks[0].payload_size = c.stated;
    Load(recipe);

    ASSERT_EQ(datafile::UnpackPayloads(program), 1);

    const std::uint32_t stated = c.stated.value_or(c.size);
    const std::vector<std::string> expected = BlockByBlockPercentages(stated, c.size + 8);
    EXPECT_EQ(Percentages(49), expected);
    const auto flushes = std::count_if(device.presented.begin(), device.presented.end(),
                                       [](const testsupport::ScreenShot& shot) {
                                         return shot.Row(13).find('%') != std::string::npos;
                                       });
    EXPECT_LE(static_cast<std::size_t>(flushes), expected.size() + 1);
    const Bytes written = FileBytes(drive_c + "/~TMP0000/DISK1.EXE");
    ASSERT_EQ(written.size(), std::min<std::size_t>(stated, c.size + 8));
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), written.begin()));
  }
}

TEST_F(UnpackTest, TakesTheFirstFreeWorkDirectory) {
  tmp.MakeDir("c/~TMP0000");
  tmp.WriteFile("c/~TMP0000/KEEP.TXT", "theirs");
  DataFileRecipe recipe;
  recipe.disks = {Disk("DISK1.EXE", Pattern(10, 3))};
  Load(recipe);

  ASSERT_EQ(datafile::UnpackPayloads(program), 1);
  EXPECT_EQ(datafile::WorkDir, "C:\\~TMP0001");
  EXPECT_EQ(FileBytes(drive_c + "/~TMP0001/DISK1.EXE"), Pattern(10, 3));

  datafile::RemoveWorkFiles();
  EXPECT_FALSE(std::filesystem::exists(drive_c + "/~TMP0001"));
  EXPECT_EQ(testsupport::ReadFile(drive_c + "/~TMP0000/KEEP.TXT"), "theirs");
}

TEST_F(UnpackTest, OverwriteQuestionForTheSameFileName) {
  struct Case {
    char answer;
    int result;
    unsigned winner_seed;  // whose bytes the file holds afterwards
  };
  for (const Case& c : {Case{'Y', 1, 20}, Case{'y', 1, 20}, Case{'N', 0, 10}, Case{'n', 0, 10}}) {
    SCOPED_TRACE(std::string("answer ") + c.answer);
    RecordingDevice keys;
    DataFileRecipe recipe;
    recipe.disks = {Disk("SAME.EXE", Pattern(3000, 10)), Disk("SAME.EXE", Pattern(2000, 20))};
    Load(recipe);
    datafile::WorkDir.clear();
    // A key pressed before the question is dropped; keys outside Y/N are ignored.
    keys.PushTypeAhead(termcodec::KeyForCharacter(c.answer == 'Y' || c.answer == 'y' ? 'n' : 'y'));
    keys.PushKey(termcodec::KeyForCharacter('q'));
    keys.PushKey(termcodec::KeyForCharacter(c.answer));
    if (c.result == 0) keys.PushKey(termcodec::kKeyEnter);  // the ERROR dialog

    EXPECT_EQ(datafile::UnpackPayloads(program), c.result);

    const std::string question = "Overwrite C:\\~TMP0000\\SAME.EXE? (Y/N) ";
    ASSERT_FALSE(keys.key_reads.empty());
    // Column (80 - 20 - 20) / 2 = 20 on row 13.
    EXPECT_EQ(keys.key_reads.front().Row(13, 20, 20 + static_cast<int>(question.size()) - 1),
              question);
    EXPECT_EQ(FileBytes(drive_c + "/~TMP0000/SAME.EXE"),
              Pattern(c.result ? 2000 : 3000, c.winner_seed));
    if (c.result == 0) {
      EXPECT_TRUE(keys.Shown("Unable to extract data files."));
    } else {
      EXPECT_EQ(keys.RowText(13).find("Overwrite"), std::string::npos);  // erased
    }
    EXPECT_EQ(keys.KeysLeft(), 0u);
    datafile::RemoveWorkFiles();
    EXPECT_FALSE(std::filesystem::exists(drive_c + "/~TMP0000"));
  }
}

TEST_F(UnpackTest, FullDriveIsReportedAndNothingIsDone) {
  const testsupport::SmallVolume volume(tmp, "64k");
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  const std::string& small = volume.path();
  testsupport::EnvScope on_small{"DERVANTO_DRIVE_C", small};

  DataFileRecipe recipe;
  recipe.disks = {Disk("DISK1.EXE", Pattern(20000, 4)), Disk("DISK2.EXE", Pattern(400000, 5)),
                  Disk("DISK3.EXE", Pattern(100, 6))};
  Load(recipe, tmp / "BIG");  // the program file itself stays off the small drive
  device.PushKey(termcodec::kKeyEnter);

  EXPECT_EQ(datafile::UnpackPayloads(tmp / "BIG"), 0);

  EXPECT_TRUE(device.Shown("The current drive is full. "));
  EXPECT_TRUE(device.Shown("Please free some room and try again."));
  EXPECT_FALSE(datafile::PayloadWritten[3]);  // stopped at the disk that did not fit
  datafile::RemoveWorkFiles();
  EXPECT_TRUE(std::filesystem::is_empty(small));
}

// A current drive that cannot hold the work directory (here a dangling link holds the
// first name: it does not count as existing, yet the directory cannot be made there)
// leaves it to the system's temporary directory; nothing lands in the drive's root or the
// current directory, and the clean-up empties TMPDIR again.
TEST_F(UnpackTest, UncreatableWorkDirectoryGoesToTheSystemsTemporaryDirectory) {
  ASSERT_EQ(::symlink("gone", (drive_c + "/~TMP0000").c_str()), 0);
  const std::string system_tmp = tmp.MakeDir("systmp");
  testsupport::EnvScope tmpdir{"TMPDIR", system_tmp};
  DataFileRecipe recipe;
  recipe.disks = {Disk("DISK1.EXE", Pattern(100, 7)), Disk("DISK2.EXE", Pattern(300, 8))};
  Load(recipe);

  ASSERT_EQ(datafile::UnpackPayloads(program), 1);

  EXPECT_EQ(datafile::WorkDir, system_tmp + "/~TMP0000");
  EXPECT_EQ(FileBytes(system_tmp + "/~TMP0000/DISK2.EXE"), Pattern(300, 8));
  EXPECT_FALSE(device.Shown("Unable to extract data files."));
  EXPECT_FALSE(std::filesystem::exists(drive_c + "/DISK1.EXE"));
  EXPECT_FALSE(std::filesystem::exists("DISK1.EXE"));
  datafile::RemoveWorkFiles();
  EXPECT_TRUE(std::filesystem::is_empty(system_tmp));
  EXPECT_EQ(datafile::WorkDir, "");
}

TEST_F(UnpackTest, UnreadableProgramFileAndUncreatableFileAreReported) {
  DataFileRecipe recipe;
  // A name longer than the file system allows cannot be created (ENAMETOOLONG).
  recipe.disks = {Disk("DISK1.EXE", Pattern(100, 8)), Disk(std::string(300, 'N'), Pattern(100, 9))};
  Load(recipe);

  device.PushKey(termcodec::kKeyEnter);
  EXPECT_EQ(datafile::UnpackPayloads(program), 0);
  EXPECT_TRUE(device.Shown("OPEN: errno=36. "));
  EXPECT_TRUE(device.Shown("Unable to extract data files."));
  EXPECT_TRUE(datafile::PayloadWritten[1]);
  EXPECT_FALSE(datafile::PayloadWritten[2]);
  datafile::RemoveWorkFiles();
  EXPECT_FALSE(std::filesystem::exists(drive_c + "/~TMP0000"));

  RecordingDevice second;
  const std::string missing = tmp / "MISSING";
  second.PushKeys({termcodec::kKeyEnter, termcodec::kKeyEnter});
  EXPECT_EQ(datafile::UnpackPayloads(missing), 0);
  EXPECT_TRUE(second.Shown("Unable to open file: " + missing + "."));
  EXPECT_TRUE(second.key_reads.back().Text().find("Unable to extract data files.") !=
              std::string::npos);
}

TEST_F(UnpackTest, FileNamesThatLeaveTheWorkDirectoryAreRefused) {
  for (const char* name : {"..\\ESCAPE.EXE", "SUB/ESCAPE.EXE", "C:ESCAPE.EXE", ".."}) {
    SCOPED_TRACE(name);
    DataFileRecipe recipe;
    recipe.disks = {Disk(name, Pattern(100, 10))};
    Load(recipe);
    RecordingDevice refused;
    refused.PushKey(termcodec::kKeyEnter);
    EXPECT_EQ(datafile::UnpackPayloads(program), 0);
    EXPECT_TRUE(refused.Shown("Unable to extract data files."));
    datafile::RemoveWorkFiles();
    EXPECT_TRUE(std::filesystem::is_empty(drive_c)) << "something was written on the drive";
  }
}

TEST_F(UnpackTest, RemoveWorkFilesBeforeUnpackingAndTwice) {
  tmp.WriteFile("c/DISK1.EXE", "user file");
  DataFileRecipe recipe;
  recipe.disks = {Disk("DISK1.EXE", Pattern(10, 11))};
  Load(recipe);
  datafile::RemoveWorkFiles();  // nothing made yet: nothing deleted, no failure
  EXPECT_EQ(testsupport::ReadFile(drive_c + "/DISK1.EXE"), "user file");

  ASSERT_EQ(datafile::UnpackPayloads(program), 1);
  tmp.WriteFile("c/~TMP0000/OTHER.TXT", "not ours");
  datafile::RemoveWorkFiles();
  // Only the payload goes; the directory stays while it holds a file it did not write.
  EXPECT_FALSE(std::filesystem::exists(drive_c + "/~TMP0000/DISK1.EXE"));
  EXPECT_EQ(testsupport::ReadFile(drive_c + "/~TMP0000/OTHER.TXT"), "not ours");
  std::filesystem::remove(drive_c + "/~TMP0000/OTHER.TXT");
  datafile::RemoveWorkFiles();
  EXPECT_FALSE(std::filesystem::exists(drive_c + "/~TMP0000"));
  datafile::RemoveWorkFiles();
  EXPECT_EQ(testsupport::ReadFile(drive_c + "/DISK1.EXE"), "user file");
}

TEST_F(UnpackTest, BrokenSignatureEndsTheProgram) {
  DataFileRecipe recipe;
  recipe.disks = {Disk("DISK1.EXE", Pattern(10, 12))};
  Load(recipe);
  DataFileRecipe broken = recipe;
  broken.trailer_signature = "XXXX";
  std::string error;
  const std::string other = tmp / "BROKEN";
  ASSERT_TRUE(testsupport::WriteProgramFile(other, broken, error)) << error;
  report::ExitStatus = 1;  // as start-up leaves it; the unpacker must not change it
  EXPECT_EXIT(
      {
        device.PushKey(termcodec::kKeyEnter);
        (void)datafile::UnpackPayloads(other);  // ends the process
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(CurrentDriveLetterTest, FollowsTheCurrentDrive) {
  testsupport::TempDir tmp{"drive"};
  testsupport::EnvScope d{"DERVANTO_DRIVE_D", tmp.path()};
  {
    testsupport::EnvScope current{"DERVANTO_CURRENT_DRIVE", "d"};
    EXPECT_EQ(datafile::CurrentDriveLetter(), 'D');
  }
  testsupport::EnvScope current{"DERVANTO_CURRENT_DRIVE", std::nullopt};
  EXPECT_EQ(datafile::CurrentDriveLetter(), 'C');
}

}  // namespace
