// FAT12 volumes: formatting, files in directories, a full diskette, free space, and every
// image checked by fsck.fat and read back with mtools.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "fat12/fat12.h"
#include "platform/dos.h"
#include "platform/fat12_file.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/result_message.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::EnvScope;
using testsupport::ProgramRun;
using testsupport::TempDir;

constexpr std::uint32_t kDataClusters = 2847;  // 2880 sectors less the 33 of the system area

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 131 + seed) >> 3);
  return data;
}

class Fat12Test : public ::testing::Test {
 protected:
  void FormatImage(const fat12::FormatOptions& options) {
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(platform::FormatFat12(image_, options), error)) << error;
  }
  std::unique_ptr<fat12::Volume> OpenVolume(bool writable = true) {
    std::string error;
    auto volume = testsupport::OpenVolume(image_, writable, error);
    EXPECT_TRUE(volume) << error;
    return volume;
  }
  void ExpectFsckClean() { testsupport::ExpectFsckClean(image_); }
  std::string Mdir(const std::string& dir = "::") { return testsupport::MdirImage(image_, dir); }
  ProgramRun Mtype(const std::string& file) { return testsupport::MtypeImage(image_, file); }

  TempDir dir_{"fat12"};
  std::string image_ = dir_ / "A.IMG";
  EnvScope skip_check_{"MTOOLS_SKIP_CHECK", "1"};
};

TEST(Fat12Names, ShortNamesAndLabels) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case names[] = {
      {"README.TXT", true},   {"readme.txt", true}, {"A", true},
      {"12345678.123", true}, {"NOEXT", true},      {"!#$%&'()-.@^_", false},
      {"!#$%&'()._-@", true}, {"123456789", false}, {"A.1234", false},
      {"A.B.C", false},       {".", false},         {"..", false},
      {".TXT", false},        {"A.", false},        {"", false},
      {"A B", false},         {"A*", false},        {"A?.TXT", false},
      {"A+B", false},         {"A,B", false},       {"A;B", false},
      {"A=B", false},         {"A[B]", false},      {"A|B", false},
      {"A\"B", false},        {"A<B>", false},      {"A:B", false},
      {"A/B", false},         {"A\\B", false},      {"A\tB", false},
      {"CAF\xC3\xA9", false},
  };
  for (const Case& c : names) EXPECT_EQ(fat12::IsValidShortName(c.name), c.valid) << c.name;
  EXPECT_EQ(fat12::PackShortName("readme.txt"), "README  TXT");
  EXPECT_EQ(fat12::PackShortName("A"), "A          ");
  EXPECT_EQ(fat12::PackShortName("A.B.C"), "");
  EXPECT_TRUE(fat12::IsValidLabel("DISK 1"));
  EXPECT_TRUE(fat12::IsValidLabel(""));
  EXPECT_FALSE(fat12::IsValidLabel("TWELVE CHARS"));
  EXPECT_FALSE(fat12::IsValidLabel("V1.0"));
}

// Quick and full formats over an image full of old bytes: both give a clean, empty
// volume with the label and serial; only the full format clears the data area, of a
// short image too (its old bytes past the system area, and the part it grows by).
TEST_F(Fat12Test, QuickAndFullFormatsGiveACleanLabelledVolume) {
  struct Case {
    bool quick;
    const char* label;
    std::size_t old_bytes;
  };
  for (const Case c :
       {Case{false, "MASTER1", fat12::kImageBytes}, Case{true, "quick disk", fat12::kImageBytes},
        Case{false, "", fat12::kImageBytes}, Case{false, "SHORT", 300001}}) {
    SCOPED_TRACE(c.label);
    {
      std::ofstream old(image_, std::ios::binary | std::ios::trunc);
      old << std::string(c.old_bytes, '\xAB');
    }
    FormatImage({c.label, 0x1234ABCD, c.quick, ""});
    ExpectFsckClean();
    const auto volume = OpenVolume(false);
    ASSERT_TRUE(volume);
    std::string upper = c.label;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(volume->Label(), upper);
    EXPECT_EQ(volume->FreeClusters(), kDataClusters);
    EXPECT_EQ(volume->FreeBytes(), kDataClusters * 512ull);
    std::vector<fat12::DirectoryEntry> entries;
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(volume->List("", entries), error)) << error;
    EXPECT_TRUE(entries.empty());

    const std::string listing = Mdir();
    EXPECT_NE(listing.find("Serial Number is 1234-ABCD"), std::string::npos) << listing;
    if (*c.label) {
      EXPECT_NE(listing.find("Volume in drive : is " + upper), std::string::npos) << listing;
    } else {
      EXPECT_NE(listing.find("has no label"), std::string::npos) << listing;
    }
    std::ifstream in(image_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), fat12::kImageBytes);
    // A full format clears every sector past the system area; a quick one leaves them.
    const std::string data_area = bytes.substr(33 * 512);
    EXPECT_EQ(data_area, std::string(data_area.size(), c.quick ? '\xAB' : '\0'));
    EXPECT_EQ(static_cast<unsigned char>(bytes[510]), 0x55);
    EXPECT_EQ(static_cast<unsigned char>(bytes[511]), 0xAA);
  }
}

// An image with holes in it (a sparse file, or a fresh format's reserved data area)
// opens with exactly the file's bytes: the stretches around the holes at their places,
// zeros for the holes.
TEST_F(Fat12Test, AnImageWithHolesOpensAsItsBytes) {
  FormatImage({"SPARSE", 3, false, ""});
  std::string bytes;
  {
    std::ifstream in(image_, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(bytes.size(), fat12::kImageBytes);
  // The system area, a hole, a stretch of data in the middle, a hole to the end.
  bytes.resize(33 * 512);
  const std::vector<std::uint8_t> middle = Pattern(3 * 4096 + 100, 7);
  constexpr std::size_t kMiddleAt = 700000;
  ASSERT_EQ(unlink(image_.c_str()), 0);
  {
    std::ofstream out(image_, std::ios::binary);
    out << bytes;
    out.seekp(kMiddleAt);
    out.write(reinterpret_cast<const char*>(middle.data()),
              static_cast<std::streamsize>(middle.size()));
  }
  ASSERT_EQ(truncate(image_.c_str(), fat12::kImageBytes), 0);
  bytes.resize(fat12::kImageBytes, '\0');
  std::copy(middle.begin(), middle.end(), bytes.begin() + kMiddleAt);

  const auto volume = OpenVolume(false);
  ASSERT_TRUE(volume);
  const auto image = volume->Image();
  ASSERT_EQ(image.size(), bytes.size());
  EXPECT_TRUE(
      std::equal(image.begin(), image.end(), reinterpret_cast<const std::uint8_t*>(bytes.data())));
}

// A new diskette: an empty file, or none at all, becomes a whole image; the file that
// was there is written in place (same inode).
TEST_F(Fat12Test, FormatExtendsAnEmptyFileInPlaceAndCreatesAMissingOne) {
  { std::ofstream touch(image_); }
  struct stat before {};
  ASSERT_EQ(stat(image_.c_str(), &before), 0);
  FormatImage({"NEW", 1, true, ""});
  struct stat after {};
  ASSERT_EQ(stat(image_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, static_cast<off_t>(fat12::kImageBytes));
  ExpectFsckClean();

  image_ = dir_ / "B.IMG";
  FormatImage({"", 2, false, ""});
  ExpectFsckClean();

  std::string error;
  EXPECT_FALSE(
      testsupport::Succeeded(platform::FormatFat12(dir_ / "missing/dir/C.IMG", {}), error));
  EXPECT_NE(error.find("C.IMG"), std::string::npos) << error;
  EXPECT_FALSE(
      testsupport::Succeeded(platform::FormatFat12(image_, {"BAD.LABEL", 0, true, ""}), error));
}

TEST_F(Fat12Test, WriteProtectedImageIsNotFormattedOrOpenedForWriting) {
  FormatImage({"RO", 1, true, ""});
  ASSERT_EQ(chmod(image_.c_str(), 0444), 0);
  std::string error;
  EXPECT_EQ(testsupport::KindOf(platform::FormatFat12(image_, {"RO", 1, false, ""}), error),
            platform::ResultKind::kWriteProtected);
  EXPECT_NE(error.find("write-protected"), std::string::npos) << error;
  EXPECT_FALSE(testsupport::OpenVolume(image_, true, error));
  EXPECT_TRUE(testsupport::OpenVolume(image_, false, error)) << error;
}

TEST_F(Fat12Test, UnformattedImagesAreRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(testsupport::OpenVolume(image_, false, error));
  EXPECT_NE(error.find("A.IMG"), std::string::npos);
  dir_.WriteFile("A.IMG", "short");
  EXPECT_FALSE(testsupport::OpenVolume(image_, false, error));
  EXPECT_NE(error.find("not formatted"), std::string::npos) << error;
  dir_.WriteFile("A.IMG", std::string(fat12::kImageBytes, '\0'));
  EXPECT_FALSE(testsupport::OpenVolume(image_, false, error));
}

// Files in the root and in nested directories, an empty file, a file that spans many
// clusters, a replaced file: read back here, by mtype and listed by mdir.
TEST_F(Fat12Test, FilesInSubdirectoriesReadBackThroughMtools) {
  FormatImage({"FILES", 7, true, ""});
  const std::vector<std::uint8_t> big = Pattern(300 * 1024 + 17, 5);
  {
    auto volume = OpenVolume();
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(volume->WriteFile("readme.txt", Bytes("first"), 0), error))
        << error;
    ASSERT_TRUE(testsupport::Succeeded(volume->MakeDirectory("SUB\\DEEP"), error)) << error;
    ASSERT_TRUE(testsupport::Succeeded(volume->MakeDirectory("sub"), error))
        << error;  // exists: fine
    ASSERT_TRUE(
        testsupport::Succeeded(volume->WriteFile("SUB/DEEP/BIG.BIN", big, 1700000000), error))
        << error;
    ASSERT_TRUE(testsupport::Succeeded(volume->WriteFile("SUB/EMPTY", {}, 1700000000), error))
        << error;
    ASSERT_TRUE(testsupport::Succeeded(
        volume->WriteFile("README.TXT", Bytes("second text"), 1700000000), error));
    // Enough files to make SUB grow to three clusters (16 entries a sector).
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(
          testsupport::Succeeded(volume->WriteFile("SUB/F" + std::to_string(i) + ".DAT",
                                                   Bytes("n" + std::to_string(i)), 1700000000),
                                 error))
          << error;
    }
    EXPECT_EQ(testsupport::KindOf(volume->WriteFile("NOWHERE/X.TXT", Bytes("x"), 0), error),
              platform::ResultKind::kNotFound);
    EXPECT_EQ(testsupport::KindOf(volume->WriteFile("SUB", Bytes("x"), 0), error),
              platform::ResultKind::kOther);
    EXPECT_FALSE(testsupport::Succeeded(volume->MakeDirectory("README.TXT/X"), error));
    EXPECT_FALSE(testsupport::Succeeded(volume->WriteFile("long name.txt", Bytes("x"), 0), error));
    EXPECT_FALSE(testsupport::Succeeded(volume->WriteFile("../ESCAPE", Bytes("x"), 0), error));

    std::vector<fat12::DirectoryEntry> entries;
    ASSERT_TRUE(testsupport::Succeeded(volume->List("SUB", entries), error)) << error;
    EXPECT_EQ(entries.size(), 42u);
    EXPECT_EQ(entries[0].name, "DEEP");
    EXPECT_TRUE(entries[0].directory);
    EXPECT_EQ(entries[1].name, "EMPTY");
    EXPECT_EQ(entries[1].size, 0u);
    ASSERT_TRUE(testsupport::Succeeded(platform::CommitFat12Volume(*volume), error)) << error;
  }
  ExpectFsckClean();
  EXPECT_EQ(Mtype("README.TXT").out, "second text");
  EXPECT_EQ(Mtype("SUB/F39.DAT").out, "n39");
  const ProgramRun deep = Mtype("SUB/DEEP/BIG.BIN");
  EXPECT_EQ(deep.out, std::string(big.begin(), big.end()));
  const std::string listing = Mdir("::SUB");
  EXPECT_NE(listing.find("EMPTY"), std::string::npos) << listing;
  EXPECT_NE(listing.find("DEEP"), std::string::npos) << listing;

  const auto volume = OpenVolume(false);
  std::vector<std::uint8_t> back;
  std::string error;
  ASSERT_TRUE(testsupport::Succeeded(volume->ReadFile("sub\\deep\\big.bin", back), error)) << error;
  EXPECT_EQ(back, big);
  EXPECT_EQ(volume->FreeClusters(), kDataClusters - 2 /*dirs*/ - 2 /*SUB grew twice*/ -
                                        (big.size() + 511) / 512 - 1 /*README*/ - 40);
}

// A file that does not fit is refused with ENOSPC and leaves nothing: not its entry, not
// a cluster. A replacement may reuse the clusters of the file it replaces.
TEST_F(Fat12Test, AFullDiskRefusesAFileAtomically) {
  FormatImage({"FULL", 9, true, ""});
  {
    auto volume = OpenVolume();
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(
        volume->WriteFile("FILLER.BIN", Pattern((kDataClusters - 10) * 512, 1), 0), error));
    ASSERT_TRUE(
        testsupport::Succeeded(volume->WriteFile("SMALL.BIN", Pattern(5 * 512, 2), 0), error));
    const std::uint32_t free_before = volume->FreeClusters();
    EXPECT_EQ(free_before, 5u);
    EXPECT_EQ(testsupport::KindOf(volume->WriteFile("TOOBIG.BIN", Pattern(6 * 512, 3), 0), error),
              platform::ResultKind::kFull);
    EXPECT_NE(error.find("TOOBIG.BIN"), std::string::npos) << error;
    EXPECT_EQ(volume->FreeClusters(), free_before);
    // Replacing SMALL.BIN may use its own 5 clusters and the 5 free ones, not more.
    EXPECT_EQ(testsupport::KindOf(volume->WriteFile("SMALL.BIN", Pattern(11 * 512, 4), 0), error),
              platform::ResultKind::kFull);
    ASSERT_TRUE(
        testsupport::Succeeded(volume->WriteFile("SMALL.BIN", Pattern(10 * 512, 4), 0), error))
        << error;
    EXPECT_EQ(volume->FreeClusters(), 0u);
    EXPECT_EQ(testsupport::KindOf(volume->MakeDirectory("NEWDIR"), error),
              platform::ResultKind::kFull);
    ASSERT_TRUE(testsupport::Succeeded(volume->WriteFile("ZERO.TXT", {}, 0), error))
        << error;  // needs no cluster
    ASSERT_TRUE(testsupport::Succeeded(platform::CommitFat12Volume(*volume), error)) << error;
  }
  ExpectFsckClean();
  const std::string listing = Mdir();
  EXPECT_EQ(listing.find("TOOBIG"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("NEWDIR"), std::string::npos) << listing;
  const auto small = Pattern(10 * 512, 4);
  EXPECT_EQ(Mtype("SMALL.BIN").out, std::string(small.begin(), small.end()));
}

TEST_F(Fat12Test, ARootDirectoryOf224EntriesIsFull) {
  FormatImage({"", 3, true, ""});
  auto volume = OpenVolume();
  std::string error;
  for (int i = 0; i < 224; ++i) {
    ASSERT_TRUE(
        testsupport::Succeeded(volume->WriteFile("F" + std::to_string(i), Bytes("x"), 0), error))
        << i << error;
  }
  EXPECT_EQ(testsupport::KindOf(volume->WriteFile("ONEMORE", Bytes("x"), 0), error),
            platform::ResultKind::kFull);
  ASSERT_TRUE(testsupport::Succeeded(platform::CommitFat12Volume(*volume), error)) << error;
  ExpectFsckClean();
}

// A diskette taken out while its volume was open and another put in (a new image renamed
// over the slot, the slot emptied, the write-protect tab moved): the commit writes nothing,
// neither to the diskette now in the slot nor to the one that was read, and says why.
TEST_F(Fat12Test, ACommitAfterTheDisketteChangedWritesNothing) {
  const std::string old_image = dir_ / "OLD.IMG";
  const std::string new_image = dir_ / "NEW.IMG";
  struct Case {
    const char* what;
    void (*swap)(const std::string& slot, const std::string& replacement);
    bool new_in_slot;  // the slot holds the replacement afterwards
  };
  const Case cases[] = {
      {"another image renamed over the slot",
       [](const std::string& slot, const std::string& replacement) {
         ASSERT_EQ(std::rename(replacement.c_str(), slot.c_str()), 0);
       },
       true},
      {"the slot emptied",
       [](const std::string& slot, const std::string&) { ASSERT_EQ(unlink(slot.c_str()), 0); },
       false},
      {"the write-protect tab moved",
       [](const std::string& slot, const std::string&) { ASSERT_EQ(chmod(slot.c_str(), 0444), 0); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(image_.c_str());
    FormatImage({"OLD", 1, true, ""});
    std::string error;
    ASSERT_TRUE(
        testsupport::Succeeded(platform::FormatFat12(new_image, {"NEW", 2, true, ""}), error))
        << error;
    ASSERT_EQ(link(image_.c_str(), old_image.c_str()), 0);  // keeps the diskette read
    const auto before_old = testsupport::ReadFile(old_image);
    const auto before_new = testsupport::ReadFile(new_image);
    auto volume = OpenVolume();
    ASSERT_TRUE(volume);
    ASSERT_TRUE(testsupport::Succeeded(
        volume->WriteFile("FILE.TXT", Bytes("for the old diskette"), 0), error))
        << error;
    c.swap(image_, new_image);
    const platform::Result commit = platform::CommitFat12Volume(*volume);
    EXPECT_FALSE(commit.Ok());
    EXPECT_EQ(commit.code, ESTALE);
    EXPECT_NE(commit.message.find("the diskette was changed"), std::string::npos) << commit.message;
    EXPECT_EQ(testsupport::ReadFile(old_image), before_old);
    if (c.new_in_slot) {
      EXPECT_EQ(testsupport::ReadFile(image_), before_new);
    }
    volume.reset();
    std::remove(old_image.c_str());
    std::remove(new_image.c_str());
    chmod(image_.c_str(), 0644);
  }
}

// A damaged image (a directory entry without clusters, a FAT chain that loops) gives
// errors, never a crash or a write outside the volume.
TEST_F(Fat12Test, DamagedImagesFailCleanly) {
  FormatImage({"", 8, true, ""});
  {
    auto volume = OpenVolume();
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(volume->MakeDirectory("SUB"), error));
    ASSERT_TRUE(
        testsupport::Succeeded(volume->WriteFile("LOOP.BIN", Pattern(3 * 512, 1), 0), error));
    ASSERT_TRUE(testsupport::Succeeded(platform::CommitFat12Volume(*volume), error));
  }
  // Root entries: SUB first, LOOP.BIN second (start cluster at byte 26 of each entry).
  std::fstream image(image_, std::ios::in | std::ios::out | std::ios::binary);
  const std::streamoff root = 19 * 512;
  image.seekp(root + 26);
  image.write("\0\0", 2);  // SUB: no clusters
  image.seekg(root + 32 + 26);
  unsigned char start[2];
  image.read(reinterpret_cast<char*>(start), 2);
  const unsigned cluster = start[0] | start[1] << 8;
  ASSERT_EQ(cluster, 3u);  // SUB took cluster 2
  // FAT entry 3 (odd: high 12 bits of bytes 4..5) points to itself, in the first FAT.
  image.seekp(512 + 4);
  const char loop[2] = {'\x30', '\x00'};
  image.write(loop, 2);
  image.close();

  auto volume = OpenVolume();
  std::string error;
  std::vector<fat12::DirectoryEntry> entries;
  EXPECT_TRUE(testsupport::Succeeded(volume->List("SUB", entries), error)) << error;
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(testsupport::Succeeded(volume->WriteFile("SUB/X.TXT", Bytes("x"), 0), error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  std::vector<std::uint8_t> data;
  (void)testsupport::Succeeded(volume->ReadFile("LOOP.BIN", data),
                               error);  // whatever it reads, it stays inside the image
  EXPECT_LE(data.size(), 3u * 512);
}

// The volume works on bytes in memory alone: a blank volume is its system area; a file
// written into a volume read from bytes changes the FAT, a root sector and its clusters,
// which go out as one run of sectors when small gaps are joined and as separate runs
// when they are not. Bytes that are no FAT12 diskette give a reason, not a volume.
TEST(Fat12Volume, InMemoryVolumesAndTheSectorsTheyChange) {
  const auto blank = fat12::Volume::Blank({"MEM", 3, true, ""});
  EXPECT_EQ(blank->TakeChanges(0), (std::vector<fat12::SectorRun>{{0, 33}}));
  EXPECT_TRUE(blank->TakeChanges(0).empty());
  EXPECT_EQ(blank->FreeClusters(), kDataClusters);
  const std::vector<std::uint8_t> image(blank->Image().begin(), blank->Image().end());

  for (const std::uint32_t gap : {0u, 64u}) {
    SCOPED_TRACE(gap);
    std::string error;
    platform::Result failure;
    auto volume = fat12::Volume::FromImage(image, true, failure);
    ASSERT_TRUE(volume) << failure.message;
    EXPECT_EQ(volume->Label(), "MEM");
    ASSERT_TRUE(testsupport::Succeeded(volume->WriteFile("A.BIN", Pattern(1500, 2), 0), error))
        << error;
    // FAT copies in sectors 1-18, the root's first sector 19, clusters 2-4 in 33-35.
    const auto runs = volume->TakeChanges(gap);
    const std::vector<fat12::SectorRun> apart = {{1, 19}, {33, 3}};
    const std::vector<fat12::SectorRun> joined = {{1, 35}};
    EXPECT_EQ(runs, gap == 0 ? apart : joined);
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(testsupport::Succeeded(volume->ReadFile("a.bin", back), error)) << error;
    EXPECT_EQ(back, Pattern(1500, 2));
    EXPECT_EQ(volume->FreeBytes(), (kDataClusters - 3) * 512ull);
    EXPECT_FALSE(testsupport::Succeeded(platform::CommitFat12Volume(*volume),
                                        error));  // made in memory: no file to write
  }

  std::string error;
  platform::Result failure;
  EXPECT_FALSE(fat12::Volume::FromImage({}, false, failure));
  error = failure.message;
  EXPECT_NE(error.find("not formatted"), std::string::npos) << error;
  std::vector<std::uint8_t> damaged = image;
  damaged[13] = 3;  // sectors per cluster: not a power of two
  EXPECT_FALSE(fat12::Volume::FromImage(damaged, false, failure));
  error = failure.message;
  EXPECT_NE(error.find("not a FAT12 diskette"), std::string::npos) << error;
  auto reader = fat12::Volume::FromImage(image, false, failure);
  ASSERT_TRUE(reader) << failure.message;
  EXPECT_EQ(testsupport::KindOf(reader->WriteFile("X.TXT", Bytes("x"), 0), error),
            platform::ResultKind::kWriteProtected);
}

TEST_F(Fat12Test, ChangesWithoutCommitLeaveTheImageAsItWas) {
  FormatImage({"KEEP", 4, false, ""});
  const auto before = testsupport::ReadFile(image_);
  {
    auto volume = OpenVolume();
    std::string error;
    ASSERT_TRUE(
        testsupport::Succeeded(volume->WriteFile("GONE.TXT", Bytes("never written"), 0), error));
  }
  EXPECT_EQ(testsupport::ReadFile(image_), before);
  auto reader = OpenVolume(false);
  std::string error;
  EXPECT_FALSE(testsupport::Succeeded(reader->WriteFile("X.TXT", Bytes("x"), 0), error));
  EXPECT_FALSE(testsupport::Succeeded(platform::CommitFat12Volume(*reader), error));
}

// /S: the system files of the directory, the start-up files first and hidden.
TEST_F(Fat12Test, SystemDiskCarriesTheSystemFiles) {
  TempDir system("sysfiles");
  system.WriteFile("COMMAND.COM", "shell");
  system.WriteFile("MSDOS.SYS", "dos");
  system.WriteFile("IO.SYS", "bios");
  FormatImage({"BOOT", 5, false, system.path()});
  ExpectFsckClean();
  EXPECT_EQ(Mtype("IO.SYS").out, "bios");
  EXPECT_EQ(Mtype("COMMAND.COM").out, "shell");
  const auto volume = OpenVolume(false);
  std::vector<fat12::DirectoryEntry> entries;
  std::string error;
  ASSERT_TRUE(testsupport::Succeeded(volume->List("", entries), error));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "IO.SYS");
  EXPECT_EQ(entries[1].name, "MSDOS.SYS");
  EXPECT_EQ(entries[2].name, "COMMAND.COM");
  const std::string attributes = testsupport::RunProgram({"mattrib", "-i", image_, "::IO.SYS"}).out;
  EXPECT_NE(attributes.find("SHR"), std::string::npos) << attributes;

  TempDir empty("nosys");
  EXPECT_FALSE(testsupport::Succeeded(
      platform::FormatFat12(image_, {"BOOT", 5, false, empty.path()}), error));
  EXPECT_NE(error.find("no system files"), std::string::npos) << error;
  system.WriteFile("TOO LONG NAME.SYS", "x");
  EXPECT_FALSE(testsupport::Succeeded(
      platform::FormatFat12(image_, {"BOOT", 5, false, system.path()}), error));
  EXPECT_NE(error.find("TOO LONG NAME.SYS"), std::string::npos) << error;
}

// Free space of drive A: the diskette's free clusters; of a directory drive: statvfs.
TEST_F(Fat12Test, FreeSpaceOfASlotAndADirectoryDrive) {
  FormatImage({"", 6, true, ""});
  {
    auto volume = OpenVolume();
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(volume->WriteFile("X.BIN", Pattern(1000, 1), 0), error));
    ASSERT_TRUE(testsupport::Succeeded(platform::CommitFat12Volume(*volume), error));
  }
  EnvScope drive_a("DERVANTO_DRIVE_A", image_);
  EnvScope drive_b("DERVANTO_DRIVE_B", dir_ / "none.img");
  EnvScope drive_c("DERVANTO_DRIVE_C", dir_.path());
  platform::FreeSpaceInfo info;
  ASSERT_TRUE(platform::FreeSpace(1, info));
  EXPECT_EQ(info.available_clusters, kDataClusters - 2);
  EXPECT_EQ(info.sectors_per_cluster, 1u);
  EXPECT_EQ(info.bytes_per_sector, 512u);
  EXPECT_FALSE(platform::FreeSpace(2, info));  // no diskette in B:
  platform::FreeSpaceInfo disk;
  ASSERT_TRUE(platform::FreeSpace(3, disk));
  EXPECT_GT(static_cast<double>(disk.available_clusters) * disk.sectors_per_cluster *
                disk.bytes_per_sector,
            0.0);
  EXPECT_FALSE(platform::FreeSpace(26, info));  // Z: is not mapped
}

}  // namespace
