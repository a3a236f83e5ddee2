// The emulated BIOS disk service: the status of each request from the state of the slot,
// the change line across swaps and in-place writes, drive parameters, directory units.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "fat12/fat12.h"
#include "platform/disk_service.h"
#include "platform/fat12_file.h"
#include "platform/floppy_slot.h"
#include "tests/support/child_process.h"
#include "tests/support/result_message.h"
#include "tests/support/temp_dir.h"

namespace {

namespace status = platform::disk_status;
using testsupport::EnvScope;
using testsupport::TempDir;

enum class Op { kRead, kWrite, kVerify };

std::uint8_t Request(Op op, int unit = 0, int track = 0, int head = 0, int sector = 1,
                     std::uint8_t* buffer = nullptr) {
  static std::uint8_t scratch[512];
  platform::DiskUnitRequest request;
  request.unit = unit;
  request.track = track;
  request.head = head;
  request.sector = sector;
  request.buffer = buffer ? buffer : scratch;
  switch (op) {
    case Op::kRead:
      return platform::DiskRead(request);
    case Op::kWrite:
      return platform::DiskWrite(request);
    case Op::kVerify:
      return platform::DiskVerify(request);
  }
  return 0xFF;
}

class DiskServiceTest : public ::testing::Test {
 public:
  DiskServiceTest() { platform::floppy::ResetChangeLines(); }

  std::string Formatted(const std::string& name, std::uint32_t serial = 1) {
    const std::string path = dir_ / name;
    std::string error;
    EXPECT_TRUE(testsupport::Succeeded(platform::FormatFat12(path, {"", serial, true, ""}), error))
        << error;
    return path;
  }
  // Verifies until the answer settles, the way the format code probes.
  std::vector<int> Probe(int times = 2) {
    std::vector<int> seen;
    for (int i = 0; i < times; ++i) seen.push_back(Request(Op::kVerify));
    return seen;
  }

  TempDir dir_{"diskservice"};
  std::string slot_ = dir_ / "A.IMG";
  EnvScope drive_a_{"DERVANTO_DRIVE_A", slot_};
  EnvScope drive_b_{"DERVANTO_DRIVE_B", std::nullopt};
};

// Each slot state answers with its status; the first access after start-up reports the
// change line once whenever a diskette is there.
TEST_F(DiskServiceTest, StatusFollowsTheSlotState) {
  struct Case {
    const char* state;
    std::function<void(DiskServiceTest&)> make;
    Op op;
    std::vector<int> statuses;
  };
  const Case cases[] = {
      {"missing", [](DiskServiceTest&) {}, Op::kVerify, {0x80, 0x80}},
      {"dangling link",
       [](DiskServiceTest& t) {
         ASSERT_EQ(symlink((t.dir_ / "gone.img").c_str(), t.slot_.c_str()), 0);
       },
       Op::kRead,
       {0x80, 0x80}},
      {"a directory", [](DiskServiceTest& t) { t.dir_.MakeDir("A.IMG"); }, Op::kRead, {0x80}},
      {"empty file: a new diskette",
       [](DiskServiceTest& t) { t.dir_.WriteFile("A.IMG", ""); },
       Op::kVerify,
       {0x06, 0x02, 0x02}},
      {"short file",
       [](DiskServiceTest& t) { t.dir_.WriteFile("A.IMG", std::string(1000, 'x')); },
       Op::kRead,
       {0x06, 0x02}},
      {"short file written",
       [](DiskServiceTest& t) { t.dir_.WriteFile("A.IMG", "x"); },
       Op::kWrite,
       {0x06, 0x02}},
      {"formatted: verify",
       [](DiskServiceTest& t) { t.Formatted("A.IMG"); },
       Op::kVerify,
       {0x06, 0x00, 0x00}},
      {"formatted: read",
       [](DiskServiceTest& t) { t.Formatted("A.IMG"); },
       Op::kRead,
       {0x06, 0x00}},
      {"formatted: write",
       [](DiskServiceTest& t) { t.Formatted("A.IMG"); },
       Op::kWrite,
       {0x06, 0x00}},
      {"write-protected: write",
       [](DiskServiceTest& t) { chmod(t.Formatted("A.IMG").c_str(), 0444); },
       Op::kWrite,
       {0x06, 0x03, 0x03}},
      {"write-protected: read",
       [](DiskServiceTest& t) { chmod(t.Formatted("A.IMG").c_str(), 0444); },
       Op::kRead,
       {0x06, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    unlink(slot_.c_str());
    rmdir(slot_.c_str());
    platform::floppy::ResetChangeLines();
    c.make(*this);
    std::vector<int> seen;
    for (std::size_t i = 0; i < c.statuses.size(); ++i) seen.push_back(Request(c.op));
    EXPECT_EQ(seen, c.statuses);
  }
}

TEST_F(DiskServiceTest, SectorsMoveAtTheirGeometryAndOutsideItAreNotFound) {
  Formatted("A.IMG");
  ASSERT_EQ(Probe(1), std::vector<int>{0x06});
  std::uint8_t data[512];
  for (int i = 0; i < 512; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  // Track 1, head 1, sector 3: LBA (1 * 2 + 1) * 18 + 2 = 56.
  ASSERT_EQ(Request(Op::kWrite, 0, 1, 1, 3, data), status::kOk);
  std::uint8_t back[512] = {};
  ASSERT_EQ(Request(Op::kRead, 0, 1, 1, 3, back), status::kOk);
  EXPECT_EQ(std::memcmp(back, data, 512), 0);
  const auto image = testsupport::ReadFile(slot_);
  ASSERT_TRUE(image);
  EXPECT_EQ(std::memcmp(image->data() + 56 * 512, data, 512), 0);
  // The boot sector reads back with its signature.
  ASSERT_EQ(Request(Op::kRead, 0, 0, 0, 1, back), status::kOk);
  EXPECT_EQ(back[510], 0x55);
  for (const auto& [track, head, sector] :
       {std::tuple{80, 0, 1}, std::tuple{0, 2, 1}, std::tuple{0, 0, 0}, std::tuple{0, 0, 19}}) {
    EXPECT_EQ(Request(Op::kRead, 0, track, head, sector, back), status::kSectorNotFound)
        << track << "/" << head << "/" << sector;
  }
}

// A swap puts another file at the slot path: by rename, or by pointing a link elsewhere.
// Each swap reports 0x06 once; removing the diskette and putting it back counts too.
TEST_F(DiskServiceTest, ASwapReportsTheChangeOnce) {
  Formatted("A.IMG", 1);
  EXPECT_EQ(Probe(), (std::vector<int>{0x06, 0x00}));
  ASSERT_EQ(std::rename(Formatted("OTHER.IMG", 2).c_str(), slot_.c_str()), 0);
  EXPECT_EQ(Probe(3), (std::vector<int>{0x06, 0x00, 0x00}));

  const std::string first = Formatted("FIRST.IMG", 3);
  const std::string second = Formatted("SECOND.IMG", 4);
  unlink(slot_.c_str());
  ASSERT_EQ(symlink(first.c_str(), slot_.c_str()), 0);
  EXPECT_EQ(Probe(), (std::vector<int>{0x06, 0x00}));
  // ln -sfn SECOND.IMG A.IMG
  const std::string staged = dir_ / "A.IMG.new";
  ASSERT_EQ(symlink(second.c_str(), staged.c_str()), 0);
  ASSERT_EQ(std::rename(staged.c_str(), slot_.c_str()), 0);
  EXPECT_EQ(Probe(), (std::vector<int>{0x06, 0x00}));
  // Out of the drive, then the same diskette back in.
  unlink(slot_.c_str());
  EXPECT_EQ(Probe(1), std::vector<int>{0x80});
  ASSERT_EQ(symlink(second.c_str(), slot_.c_str()), 0);
  EXPECT_EQ(Probe(), (std::vector<int>{0x06, 0x00}));
}

// Writes into the image in place, by a child through this service, by a child's format,
// or by a plain write, keep the medium: no change is reported.
TEST_F(DiskServiceTest, InPlaceWritesByAnotherProcessAreNoChange) {
  dir_.WriteFile("A.IMG", "");  // a new diskette, formatted by a child below
  EXPECT_EQ(Probe(), (std::vector<int>{0x06, 0x02}));
  const std::vector<std::function<int()>> writers = {
      [this] {
        std::string error;
        return testsupport::Succeeded(platform::FormatFat12(slot_, {"CHILD", 9, false, ""}), error)
                   ? 0
                   : 1;
      },
      [] { return Request(Op::kWrite, 0, 5, 0, 1) == status::kOk ? 0 : 1; },
      [this] {
        FILE* f = std::fopen(slot_.c_str(), "r+b");
        if (f == nullptr || std::fseek(f, 4096, SEEK_SET) != 0 || std::fputs("data", f) < 0)
          return 1;
        return std::fclose(f) == 0 ? 0 : 1;
      },
  };
  for (std::size_t i = 0; i < writers.size(); ++i) {
    SCOPED_TRACE(i);
    const testsupport::ChildEnd end = testsupport::RunInChild(writers[i]);
    ASSERT_EQ(end.ExitStatus(), 0) << end.failure;
    EXPECT_EQ(Probe(1), std::vector<int>{0x00});
  }
}

// The disk reset re-arms the change line for a diskette that nothing has changed since it
// was inserted, as a PC user who retries takes it out and puts it back; a diskette whose
// contents changed stays taken. A change of the write bits is a change on its own.
TEST_F(DiskServiceTest, ResetReArmsTheChangeLineOnlyForAnUntouchedDiskette) {
  struct Case {
    const char* what;
    std::function<void(DiskServiceTest&)> act;
    bool reset;
    std::vector<int> after;
  };
  const Case cases[] = {
      {"examined only: a sector read and put back",
       [](DiskServiceTest&) {
         std::uint8_t sector[512];
         ASSERT_EQ(Request(Op::kRead, 0, 0, 0, 1, sector), status::kOk);
         ASSERT_EQ(Request(Op::kWrite, 0, 0, 0, 1, sector), status::kOk);
       },
       true,
       {0x06, 0x00}},
      {"a sector written with other bytes",
       [](DiskServiceTest&) {
         std::uint8_t sector[512];
         std::memset(sector, 0xA5, sizeof sector);
         ASSERT_EQ(Request(Op::kWrite, 0, 5, 0, 1, sector), status::kOk);
       },
       true,
       {0x00}},
      {"formatted in place by another process",
       [](DiskServiceTest& t) {
         const testsupport::ChildEnd end = testsupport::RunInChild([&t] {
           std::string error;
           return testsupport::Succeeded(platform::FormatFat12(t.slot_, {"MADE", 7, true, ""}),
                                         error)
                      ? 0
                      : 1;
         });
         ASSERT_EQ(end.ExitStatus(), 0) << end.failure;
       },
       true,
       {0x00}},
      {"taken out", [](DiskServiceTest& t) { unlink(t.slot_.c_str()); }, true, {0x80}},
      {"nothing done, no reset", [](DiskServiceTest&) {}, false, {0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(slot_.c_str());
    platform::floppy::ResetChangeLines();
    Formatted("A.IMG");
    ASSERT_EQ(Probe(), (std::vector<int>{0x06, 0x00}));
    c.act(*this);
    if (c.reset) platform::DiskReset(0);
    EXPECT_EQ(Probe(static_cast<int>(c.after.size())), c.after);
  }
  // The write-protect tab moved, and moved back: each time a change.
  ASSERT_EQ(chmod(slot_.c_str(), 0444), 0);
  EXPECT_EQ(Probe(), (std::vector<int>{0x06, 0x00}));
  ASSERT_EQ(chmod(slot_.c_str(), 0644), 0);
  EXPECT_EQ(Probe(), (std::vector<int>{0x06, 0x00}));
}

TEST_F(DiskServiceTest, DriveParametersAndDirectoryUnits) {
  int type = 0;
  // A slot that is set is a 1.44 Mb drive, even while it is empty; B: is not set.
  EXPECT_TRUE(platform::DiskDriveParameters(0, type));
  EXPECT_EQ(type, platform::kFloppyDrive144);
  EXPECT_FALSE(platform::DiskDriveParameters(1, type));
  EXPECT_FALSE(platform::DiskDriveParameters(0x80, type));

  EnvScope drive_c("DERVANTO_DRIVE_C", dir_.path());
  EnvScope drive_d("DERVANTO_DRIVE_D", dir_ / "no such dir");
  EnvScope drive_z("DERVANTO_DRIVE_Z", std::nullopt);
  struct Case {
    int unit;
    int status;
  };
  for (const Case c : {Case{0x80, 0x00}, Case{0x81, 0x80}, Case{0x97, 0x80}, Case{0x98, 0x80},
                       Case{0, 0x80} /* A: is empty */, Case{1, 0x80} /* B: is not set */}) {
    EXPECT_EQ(platform::DiskLastStatus(c.unit), c.status) << std::hex << c.unit;
  }
  Formatted("A.IMG");
  EXPECT_EQ(platform::DiskLastStatus(0), 0x00);
  // Asking for the status does not take the change line.
  EXPECT_EQ(Probe(1), std::vector<int>{0x06});
}

}  // namespace

namespace {

// A folder as the slot: each request puts a new blank diskette in, an image of its own
// named after the disk, which the drive table names from then on; made images stay, a
// blank one taken out unused goes, and a name in use gets a number.
TEST(FolderSlotTest, EveryRequestPutsANewBlankDisketteIn) {
  platform::floppy::ResetChangeLines();
  TempDir dir{"folderslot"};
  const std::string folder = dir.MakeDir("floppies");
  EnvScope drive_a{"DERVANTO_DRIVE_A", folder + "/"};
  EXPECT_EQ(Request(Op::kVerify), status::kTimeout) << "no diskette before the first request";

  ASSERT_TRUE(platform::floppy::InsertNewDiskette(0, "DISK1"));
  EXPECT_EQ(std::string(std::getenv("DERVANTO_DRIVE_A")), folder + "/DISK1.img");
  EXPECT_EQ(Request(Op::kVerify), status::kMediaChanged);
  EXPECT_EQ(Request(Op::kVerify), status::kNotFormatted);

  // DISK1.img was never written: it goes. DISK2.img is someone else's: it stays.
  dir.WriteFile("floppies/DISK2.img", "kept");
  ASSERT_TRUE(platform::floppy::InsertNewDiskette(0, "DISK2"));
  EXPECT_EQ(std::string(std::getenv("DERVANTO_DRIVE_A")), folder + "/DISK2-2.img");
  EXPECT_FALSE(std::filesystem::exists(folder + "/DISK1.img"));
  EXPECT_EQ(testsupport::ReadFile(folder + "/DISK2.img").value_or(""), "kept");
  EXPECT_EQ(Request(Op::kVerify), status::kMediaChanged);

  // A made diskette stays when the next one goes in; a name that is no file name's is
  // made one.
  std::string error;
  ASSERT_TRUE(testsupport::Succeeded(
      platform::FormatFat12(folder + "/DISK2-2.img", {"", 1, true, ""}), error))
      << error;
  ASSERT_TRUE(platform::floppy::InsertNewDiskette(0, "A B/.."));
  EXPECT_EQ(std::string(std::getenv("DERVANTO_DRIVE_A")), folder + "/A_B___.img");
  EXPECT_EQ(std::filesystem::file_size(folder + "/DISK2-2.img"), fat12::kImageBytes);
  EXPECT_EQ(Request(Op::kVerify), status::kMediaChanged);
}

TEST(FolderSlotTest, AnImageSlotOrAnUnsetDriveKeepsWhatItHolds) {
  TempDir dir{"folderslot"};
  const std::string image = dir / "A.img";
  dir.WriteFile("A.img", "");
  EnvScope drive_a{"DERVANTO_DRIVE_A", image};
  EnvScope drive_b{"DERVANTO_DRIVE_B", std::nullopt};
  EXPECT_FALSE(platform::floppy::InsertNewDiskette(0, "DISK1"));
  EXPECT_FALSE(platform::floppy::InsertNewDiskette(1, "DISK1"));
  EXPECT_EQ(std::string(std::getenv("DERVANTO_DRIVE_A")), image);
  EXPECT_EQ(std::vector<std::string>{"A.img"}, [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }());
}

}  // namespace
