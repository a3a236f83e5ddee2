// The payload scan: a payload of ours (stub, tar.gz, trailer) read from a file gives its
// files' sizes and its directories, any changed byte or trailer makes it damaged, and a
// payload without our trailer is left unchecked.
#include "datafile/payload_scan.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytes/little_endian.h"
#include "datafile/datafile.h"
#include "payload/payload_format.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"

namespace {

using Kind = datafile::PayloadScan::Kind;

const std::string kStub = "#!stub of a payload\n";

// The stub, the archive and the trailer naming it; `skew` moves the offset it names.
std::string MakePayload(const std::string& archive, int skew = 0) {
  std::uint8_t trailer[payload::kTrailerSize];
  std::copy(std::begin(payload::kTrailerMagic), std::end(payload::kTrailerMagic), trailer);
  bytes::WriteLittleEndian(trailer + 8, kStub.size() + skew, 8);
  bytes::WriteLittleEndian(trailer + 16, archive.size(), 4);
  const auto* data = reinterpret_cast<const Bytef*>(archive.data());
  bytes::WriteLittleEndian(trailer + 20, crc32(0, data, static_cast<uInt>(archive.size())), 4);
  return kStub + archive + std::string(reinterpret_cast<const char*>(trailer), sizeof trailer);
}

datafile::PayloadScan Scan(const testsupport::TempDir& dir, const std::string& payload) {
  // Something before the payload, as in a program file.
  dir.WriteFile("program", "runtime and records" + payload + "EX01....");
  platform::File file = platform::File::OpenRead(dir / "program");
  return datafile::ScanPayload(file, 19, static_cast<std::uint32_t>(payload.size()));
}

TEST(PayloadScanTest, AWholePayloadGivesItsFilesAndDirectories) {
  testsupport::TempDir dir{"payloadscan"};
  const std::string long_name = "SUB/" + std::string(120, 'L') + ".DAT";  // a pax header
  const std::string archive = tartest::MakeTarGz({
      {"SUB/", ""},
      {"README.TXT", "read me\n"},
      {long_name, std::string(5000, 'x')},
      {"EMPTY.DAT", ""},
      {"LINK", "", AE_IFLNK, "README.TXT"},
  });
  const datafile::PayloadScan scan = Scan(dir, MakePayload(archive));
  EXPECT_EQ(scan.kind, Kind::kWhole);
  EXPECT_EQ(scan.file_sizes, (std::vector<std::uint64_t>{8, 5000, 0}));
  EXPECT_EQ(scan.directories, 1u);

  datafile::Description.NbDisks = 1;
  datafile::PayloadScans[1] = scan;
  // 4096-byte clusters: 1 + 2 + 0 for the files, 1 for SUB, 1 for the disk's own directory.
  EXPECT_EQ(datafile::RoomNeeded(4096), 5u * 4096);
  datafile::PayloadScans[1] = {};
  datafile::Description.NbDisks = 0;
}

TEST(PayloadScanTest, AnyChangeMakesItDamagedAndAForeignOneIsLeftAlone) {
  testsupport::TempDir dir{"payloadscan"};
  const std::string archive = tartest::MakeTarGz({{"FILE.DAT", std::string(3000, 'd')}});
  struct Case {
    const char* what;
    std::string payload;
    Kind kind;
  };
  std::string changed = MakePayload(archive);
  changed[kStub.size() + archive.size() / 2] ^= 0x01;
  std::string cut_archive = archive.substr(0, archive.size() - 20);
  const Case cases[] = {
      {"one byte of the archive", changed, Kind::kDamaged},
      {"a trailer that names other bytes", MakePayload(archive, 1), Kind::kDamaged},
      {"an archive cut short, its CRC-32 right", MakePayload(cut_archive), Kind::kDamaged},
      {"no trailer: a ready-made extractor", kStub + archive, Kind::kUnknown},
      {"shorter than a trailer", "MZ", Kind::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(dir, c.payload).kind, c.kind) << c.what;
  }
}

}  // namespace
