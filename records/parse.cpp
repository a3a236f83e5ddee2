#include "records/parse.h"

#include <algorithm>
#include <cstring>

#include "bytes/ascii.h"

namespace records {

std::size_t MemorySource::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes_.size()) return 0;
  const std::size_t at = static_cast<std::size_t>(offset);
  const std::size_t n = std::min(count, bytes_.size() - at);
  std::memcpy(buffer, bytes_.data() + at, n);
  return n;
}

bool IsTrailerSignature(const std::uint8_t* four) {
  for (std::size_t i = 0; i < kSignatureSize; ++i) {
    if (bytes::AsciiUpper(static_cast<char>(four[i])) != kSignature[i]) return false;
  }
  return true;
}

namespace {

// The 16th record ends the loop whatever it holds, so no more are needed.
constexpr int kRecordsLookedAt = kMaxDisks + 1;

bool ReadExactly(ByteSource& source, std::int64_t offset, void* buffer, std::size_t count) {
  return source.ReadAt(offset, buffer, count) == count;
}

// The bytes between the last payload and the trailer are the block of the shipper's texts.
// A data file whose payloads run past its end has no room for one and is left to the
// checks of the payloads themselves.
void ReadShipperTexts(ByteSource& source, ParsedDataFile& out) {
  std::uint64_t payloads = 0;
  for (const DiskRecord& record : out.records) payloads += PayloadSize(record);
  const std::uint64_t used = DataLengthFor(static_cast<int>(out.records.size()), payloads);
  if (used >= out.data_length) return;
  const std::uint64_t size = out.data_length - used;
  std::vector<std::uint8_t> block(std::min<std::uint64_t>(size, kMaxTextsBlockSize + 1));
  const std::int64_t at = out.start + static_cast<std::int64_t>(used - kTrailerSize);
  if (!ReadExactly(source, at, block.data(), block.size())) {
    out.failure = kBadTexts;
    out.texts_damage = "the block of texts cannot be read";
    return;
  }
  if (size > kMaxTextsBlockSize) {
    out.failure = kBadTexts;
    out.texts_damage = std::to_string(size) + " bytes after the payloads";
    return;
  }
  if (!ParseShipperTexts(block, out.texts, out.texts_damage)) out.failure = kBadTexts;
}

}  // namespace

SignatureCheck CheckSignatures(ByteSource& source) {
  SignatureCheck out;
  const std::int64_t size = source.Size();

  // The trailer: the last 8 bytes. A file too short to hold one has no data file.
  std::uint8_t trailer[kTrailerSize];
  if (size < static_cast<std::int64_t>(kTrailerSize) ||
      !ReadExactly(source, size - static_cast<std::int64_t>(kTrailerSize), trailer, kTrailerSize) ||
      !IsTrailerSignature(trailer)) {
    out.failure = kInvalidSignature;
    return out;
  }
  out.data_length = ReadUint32LE(trailer + kSignatureSize);
  out.start = size - static_cast<std::int64_t>(out.data_length);

  // The leading signature: the same four bytes as the trailer's, letter case included.
  std::uint8_t leading[kSignatureSize];
  if (out.start < 0 || !ReadExactly(source, out.start, leading, kSignatureSize) ||
      std::memcmp(leading, trailer, kSignatureSize) != 0) {
    out.failure = kCrossMatch;
  }
  return out;
}

ParsedDataFile ParseDataFile(ByteSource& source) {
  ParsedDataFile out;
  const SignatureCheck signatures = CheckSignatures(source);
  out.failure = signatures.failure;
  out.start = signatures.start;
  out.data_length = signatures.data_length;
  if (out.failure != kReadOk) return out;

  // A data file too short for its header and the records it declares would make the
  // reads below come up short; it is as broken as a mismatched signature.
  if (!ReadExactly(source, out.start + static_cast<std::int64_t>(kSignatureSize), &out.header,
                   kHeaderSize)) {
    out.failure = kCrossMatch;
    return out;
  }
  const int declared = std::min<int>(out.header.NbDisks, kRecordsLookedAt);
  if (out.data_length < DataLengthFor(declared, 0)) {
    std::memset(&out.header, 0, sizeof out.header);
    out.failure = kCrossMatch;
    return out;
  }
  TerminateTexts(out.header);
  out.header_loaded = true;

  // The records, each checked as soon as it is read.
  out.records.reserve(static_cast<std::size_t>(declared));
  for (int k = 1; k <= declared; ++k) {
    DiskRecord record;
    const std::int64_t at = out.start + static_cast<std::int64_t>(kFirstRecordOffset) +
                            static_cast<std::int64_t>(kDiskRecordSize) * (k - 1);
    if (!ReadExactly(source, at, &record, kDiskRecordSize)) {
      out.failure = kCrossMatch;  // cannot happen once the length check passed
      return out;
    }
    TerminateTexts(record);
    out.records.push_back(record);
    if (DiskNumber(record) != k) {
      out.failure = kBadDiskId;
      out.bad_position = k;
      out.bad_number = DiskNumber(record);
      return out;
    }
  }
  ReadShipperTexts(source, out);
  return out;
}

ParsedDataFile ParseDataFile(std::span<const std::uint8_t> bytes) {
  MemorySource source(bytes);
  return ParseDataFile(source);
}

}  // namespace records
