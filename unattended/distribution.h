// A built distribution program read back: its data file, each disk's record and payload,
// and everything found wrong with them. The builder's inspect, verify, extract and images
// commands all start here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include "unattended/text_output.h"

#include "payload/entry_checks.h"
#include "payload/payload_writer.h"
#include "records/records.h"
#include "records/shipper_texts.h"
#include "unattended/elf_header.h"

namespace unattended {

enum class PayloadKind {
  kPacked,   // made by quenby-sfx: its archive is checked and listed
  kOther,    // a ready-made extractor of another kind: carried, never looked into
  kOutside,  // PayloadSize runs past the end of the data file
};

struct DiskView {
  int number = 0;                    // position, from 1
  records::DiskRecord record{};      // as stored, terminators or not
  std::uint64_t record_offset = 0;   // from the start of the data file
  std::uint64_t payload_offset = 0;  // from the start of the data file
  std::uint32_t payload_size = 0;
  PayloadKind kind = PayloadKind::kOutside;
  std::uint32_t archive_crc32 = 0;  // kPacked: the CRC-32 the trailer gives
  bool archive_sound = false;       // kPacked: CRC matched and every entry read
  ProgramFormat format;             // what kind of program the payload is
  std::vector<payload::PackedEntry> entries;
};

struct Distribution {
  std::string file;
  std::vector<std::uint8_t> bytes;  // the whole program file
  std::uint64_t start = 0;          // where the data file starts
  std::uint32_t data_length = 0;
  ProgramFormat runtime_format;         // the program in front of the data file
  records::DescriptionHeader header{};  // as stored
  std::vector<DiskView> disks;          // the records that the file holds, at most NbDisks
  records::ShipperTexts texts;          // the shipper's, when the data file has their block
  std::uint64_t texts_size = 0;         // the size of that block
  std::vector<std::string> problems;    // "disk 1 FileName: ..." and the like
  int archive_problems = 0;  // of them, damaged payload archives and files no diskette holds

  // Problems other than damaged archives: the file is not what the builder makes.
  bool Structural() const { return static_cast<int>(problems.size()) > archive_problems; }

  std::span<const std::uint8_t> Payload(const DiskView& disk) const;
};

// Reads the program file and checks it. False with `error` when it cannot be read or
// carries no data file that the program would open; otherwise true, with every finding in
// `problems` (texts without terminator, disk numbers, 8.3 names, labels, DataLength
// against the records, payloads past the end, payloads that are not programs of the
// runtime's system, damaged payload archives, entries that an extraction would refuse).
[[nodiscard]] bool LoadDistribution(const std::string& file, Distribution& out, std::string& error);

// LoadDistribution for a command of the builder: a file that cannot be read is told on
// `err` as "quenby-pack: ...". With `sound`, a distribution with problems other than
// damaged archives is refused too, its problems listed. False when the command must stop
// (with status 1).
[[nodiscard]] bool LoadForCommand(const std::string& file, bool sound, Distribution& out,
                                  TextOutput& err);

// The names the folders of a distribution whose runtime is `runtime` take: Windows' for a
// PE runtime, POSIX's otherwise.
payload::NameRules NameRulesOf(const ProgramFormat& runtime);

// Gives the payload at `path` (a description's Payload) the checks LoadDistribution gives
// a disk's, when it is a packed one, its folders following `names`: false with the
// damage, or with every entry that an extraction would refuse and its fix, one a line in
// `problems`; files larger than a diskette pass (the hard disk copy takes them). Payloads
// of another kind are not looked into.
[[nodiscard]] bool CheckPackedPayload(const std::string& path, payload::NameRules names,
                                      std::vector<std::string>& problems);

// The program format of the file at `path`. False with the reason when it cannot be read.
[[nodiscard]] bool ReadFileFormat(const std::string& path, ProgramFormat& format,
                                  std::string& error);

// Whether the program at `path` (a description's Payload, or the payload stub) runs where
// `runtime` runs: false with what it is and what the runtime is in `error`.
[[nodiscard]] bool CheckRunsBeside(const std::string& path, const ProgramFormat& runtime,
                                   std::string& error);

// Writes disk's payload, executable by the owner only, into `directory` under its
// FileName (DISKn.EXE when FileName is not a valid 8.3 name); `path` receives its host path.
[[nodiscard]] bool WritePayloadFile(const Distribution& distribution, const DiskView& disk,
                                    const std::string& directory, std::string& path,
                                    std::string& error);

// How messages name a disk's payload: "FILE disk N".
std::string PayloadName(const Distribution& distribution, const DiskView& disk);

}  // namespace unattended
