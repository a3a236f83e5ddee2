/*
 * Produces the parsed data file that the preview's screens are drawn from. The input is read whole
 * and sorted by its last bytes: with a data file's trailer it is parsed directly, otherwise it is
 * read as a description, laid out in memory as a data file and sent through the same parser. Both
 * routes therefore end in the same kind of result, and a caller need not know which one was taken.
 */
#include "tools/pack/preview_data.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/io_status.h"
#include "platform/stdio_file.h"
#include "records/records.h"
#include "records/shipper_texts.h"
#include "tools/pack/description.h"

namespace pack {

namespace {

// Appends to `bytes`, so the caller passes an empty vector. A file of 70000 bytes arrives as
// 65536, then 4464, then a read of 0 that ends the loop.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  platform::FilePtr in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    error = path + ": cannot be read: " + platform::LastLibraryFailure().message;
    return false;
  }
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
  if (std::ferror(in.get())) {
    error = path + ": read failed: " + platform::LastLibraryFailure().message;
    return false;
  }
  return true;
}

// Copies the value's bytes as they lie in memory, so T must be a plain record whose memory layout
// is the file's layout.
template <typename T>
void Append(std::vector<std::uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// The data file the builder writes for the description, laid out as it lays it out, with
// every payload empty: the screens show no payload's bytes.
std::vector<std::uint8_t> DataFileOf(const Description& description) {
  std::vector<std::uint8_t> out(records::kSignature, records::kSignature + records::kSignatureSize);
  Append(out, description.header);
  for (const DiskDescription& disk : description.disks) {
    // A copy, since the description is const. Its size is set to 0 to agree with the payload bytes
    // left out here.
    records::DiskRecord record = disk.record;
    records::SetPayloadSize(record, 0);
    Append(out, record);
  }
  const std::vector<std::uint8_t> texts = records::EncodeShipperTexts(description.texts);
  out.insert(out.end(), texts.begin(), texts.end());
  // Fixed part for this many disks with 0 payload bytes, plus the encoded texts. The trailer
  // stores it in 32 bits, low byte first, after a second copy of the signature.
  const std::uint64_t length =
      records::DataLengthFor(static_cast<int>(description.disks.size()), 0) + texts.size();
  std::uint8_t trailer[records::kTrailerSize];
  std::memcpy(trailer, records::kSignature, records::kSignatureSize);
  records::WriteUint32LE(trailer + records::kSignatureSize, static_cast<std::uint32_t>(length));
  out.insert(out.end(), trailer, trailer + sizeof trailer);
  return out;
}

// The size test comes first: for a shorter file the pointer would lie before the buffer.
bool EndsInTrailer(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= records::kTrailerSize &&
         records::IsTrailerSignature(bytes.data() + bytes.size() - records::kTrailerSize);
}

}  // namespace

bool LoadPreviewData(const std::string& file, records::ParsedDataFile& out, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    Description description;  // the reader tells what a directory given for it means
    (void)ReadDescription(file, description, error);  // always false for a directory
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(file, bytes, error)) return false;
  if (EndsInTrailer(bytes)) {
    out = records::ParseDataFile(bytes);
    // The record count is compared as well: a header announcing 3 disks with 2 records parsed is
    // refused.
    if (out.failure != records::kReadOk || out.records.size() != out.header.NbDisks) {
      error = file +
              ": ends like a distribution program but its data file cannot be read "
              "(quenby-pack inspect tells why)";
      return false;
    }
    return true;
  }
  Description description;
  const std::string document(bytes.begin(), bytes.end());
  if (!ParseDescription(document, file, description, error)) return false;
  const std::vector<std::uint8_t> data = DataFileOf(description);
  out = records::ParseDataFile(data);
  if (out.failure != records::kReadOk) {
    error = file + ": the data file made of it cannot be read back";
    return false;
  }
  return true;
}

}  // namespace pack
