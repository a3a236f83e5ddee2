// The checks and the loading of the data file, over any random-access source of bytes and
// without side effects, so that the same steps serve the program file, tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/records.h"
#include "records/shipper_texts.h"

namespace records {

// The failure codes double as the exit statuses of the fatal report.
enum ReadFailure : int {
  kReadOk = 0,
  kCannotOpen = 1,
  kInvalidSignature = 2,  // trailer signature is not "EX01" in any letter case
  kCrossMatch = 3,        // leading signature differs, cannot be read, or the file is too short
  kNoMemory = 4,
  kBadDiskId = 5,
  kBadTexts = 6,  // the block of the shipper's texts is damaged
};

// Random access to the bytes of a program file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Size in bytes, or -1 when it cannot be had.
  virtual std::int64_t Size() = 0;
  // Reads up to count bytes at offset; returns how many were read.
  virtual std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// The two signature checks alone, in the program's order: the trailer signature (letter
// case of A-Z ignored), then the leading signature byte for byte.
struct SignatureCheck {
  int failure = kReadOk;  // or kInvalidSignature, kCrossMatch
  // Where the data file starts in the source, once the trailer has been read.
  std::int64_t start = 0;
  std::uint32_t data_length = 0;
};
[[nodiscard]] SignatureCheck CheckSignatures(ByteSource& source);

struct ParsedDataFile {
  int failure = kReadOk;
  // For kBadDiskId: the record's position (1-based) and the disk number it carries.
  int bad_position = 0;
  int bad_number = 0;
  // Where the data file starts in the source, once the trailer has been read.
  std::int64_t start = 0;
  std::uint32_t data_length = 0;
  // Loaded as far as the checks went; every text field carries a terminator.
  DescriptionHeader header{};
  bool header_loaded = false;
  // The records read, in disk order; on kBadDiskId the last one is the bad record.
  std::vector<DiskRecord> records;
  // Once every record passed: the shipper's texts, when the data file has their block;
  // on kBadTexts what is wrong with it.
  ShipperTexts texts;
  std::string texts_damage;
};

// Runs the checks in the order the program makes them: the signatures (CheckSignatures),
// room for the header and the records it
// declares, then each record's disk number against its position, then the block of the
// shipper's texts when the bytes between the last payload and the trailer hold one. Records beyond
// the 16th are never looked at: the 16th always fails, as its disk number cannot be 16.
[[nodiscard]] ParsedDataFile ParseDataFile(ByteSource& source);
[[nodiscard]] ParsedDataFile ParseDataFile(std::span<const std::uint8_t> bytes);

// True when the 4 bytes read "EX01" with the letters in either case.
bool IsTrailerSignature(const std::uint8_t* four);

}  // namespace records
