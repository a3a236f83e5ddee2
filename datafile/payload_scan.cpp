// The payload scan: the trailer at the payload's end names its tar.gz archive; the archive
// is read once, its CRC-32 computed and its gzip stream inflated on the way, and the tar
// headers give each entry's kind and size. zlib does both with little code, which keeps
// the runtime small: the payload stub's own readers (libarchive, libdeflate) stay with it.
#include "datafile/payload_scan.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "bytes/little_endian.h"
#include "datafile/datafile.h"
#include "datafile/program_file.h"
#include "payload/payload_format.h"
#include "records/parse.h"

namespace datafile {

std::array<PayloadScan, records::kMaxDisks + 1> PayloadScans;

namespace {

constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kReadChunk = 256 * 1024;
constexpr std::size_t kInflateChunk = 64 * 1024;
constexpr std::size_t kLongestPaxHeader = 64 * 1024;

// A number field of a tar header: octal digits, or base-256 when the first byte's top bit
// is set (sizes of 8 GiB and more).
std::uint64_t TarNumber(const std::uint8_t* field, std::size_t length) {
  std::uint64_t value = 0;
  if ((field[0] & 0x80) != 0) {
    for (std::size_t i = 1; i < length; ++i) value = (value << 8) | field[i];
    return value;
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (field[i] >= '0' && field[i] <= '7') {
      value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    } else if (field[i] != ' ' || value != 0) {
      break;
    }
  }
  return value;
}

// The "size" record of a pax extended header ("LEN size=VALUE\n"), when it has one.
std::optional<std::uint64_t> PaxSize(std::string_view text) {
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) break;
    std::uint64_t length = 0;
    for (const char c : text.substr(0, space)) {
      if (c < '0' || c > '9') return std::nullopt;
      length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (length <= space || length > text.size()) return std::nullopt;
    std::string_view record = text.substr(space + 1, length - space - 1);
    if (!record.empty() && record.back() == '\n') record.remove_suffix(1);
    if (record.substr(0, 5) == "size=") {
      std::uint64_t size = 0;
      for (const char c : record.substr(5)) {
        if (c < '0' || c > '9') return std::nullopt;
        size = size * 10 + static_cast<std::uint64_t>(c - '0');
      }
      return size;
    }
    text.remove_prefix(length);
  }
  return std::nullopt;
}

// The tar stream's entries as the inflated bytes arrive.
class TarEntries {
 public:
  explicit TarEntries(PayloadScan& scan) : scan_(scan) {}

  void Feed(const std::uint8_t* data, std::size_t count) {
    while (count > 0 && !ended_) {
      if (data_left_ > 0) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(data_left_, count));
        if (collecting_pax_ && pax_.size() < kLongestPaxHeader) {
          pax_.append(reinterpret_cast<const char*>(data),
                      std::min(take, kLongestPaxHeader - pax_.size()));
        }
        data_left_ -= take;
        data += take;
        count -= take;
        if (data_left_ == 0) EndData();
        continue;
      }
      const std::size_t take = std::min(kTarBlock - have_, count);
      std::memcpy(header_.data() + have_, data, take);
      have_ += take;
      data += take;
      count -= take;
      if (have_ == kTarBlock) {
        have_ = 0;
        Header();
      }
    }
  }

 private:
  void Header() {
    if (std::all_of(header_.begin(), header_.end(), [](std::uint8_t b) { return b == 0; })) {
      ended_ = true;  // the closing blocks
      return;
    }
    const char type = static_cast<char>(header_[156]);
    std::uint64_t size = TarNumber(header_.data() + 124, 12);
    switch (type) {
      case 'x':
        collecting_pax_ = true;
        pax_.clear();
        break;
      case '5':
        ++scan_.directories;
        break;
      case '0':
      case '\0':
      case '7':
        if (next_size_) size = *next_size_;
        scan_.file_sizes.push_back(size);
        break;
      default:
        break;  // links, global headers, long names: no room of their own
    }
    if (type != 'x') next_size_.reset();
    // The data of the entry, padded to whole blocks.
    data_left_ = (size + kTarBlock - 1) / kTarBlock * kTarBlock;
    if (data_left_ == 0) EndData();
  }

  void EndData() {
    if (!collecting_pax_) return;
    collecting_pax_ = false;
    next_size_ = PaxSize(pax_);
  }

  PayloadScan& scan_;
  std::array<std::uint8_t, kTarBlock> header_{};
  std::size_t have_ = 0;
  std::uint64_t data_left_ = 0;
  bool collecting_pax_ = false;
  std::string pax_;
  std::optional<std::uint64_t> next_size_;
  bool ended_ = false;
};

// Reads exactly `count` bytes at `offset`.
bool ReadExactly(platform::File& file, std::int64_t offset, std::uint8_t* buffer,
                 std::size_t count) {
  return file.SeekTo(offset) && file.Read(buffer, count) == count;
}

}  // namespace

PayloadScan ScanPayload(platform::File& program, std::int64_t offset, std::uint32_t size) {
  PayloadScan scan;
  const std::int64_t length = program.Length();
  // A data file whose records state more than the file holds is copied as far as it goes
  // (a cut program file fails its signature check at start-up): nothing to check.
  if (length < 0 || offset < 0 || offset + static_cast<std::int64_t>(size) > length) return scan;
  std::uint8_t trailer[payload::kTrailerSize];
  if (size < payload::kTrailerSize ||
      !ReadExactly(program, offset + size - static_cast<std::int64_t>(payload::kTrailerSize),
                   trailer, sizeof trailer) ||
      std::memcmp(trailer, payload::kTrailerMagic, sizeof payload::kTrailerMagic) != 0) {
    return scan;  // not a payload of ours: nothing to check
  }
  scan.kind = PayloadScan::Kind::kDamaged;
  const std::uint64_t archive_offset = bytes::ReadLittleEndian(trailer + 8, 8);
  const std::uint32_t archive_length = bytes::ReadLE32(trailer + 16);
  const std::uint32_t archive_crc = bytes::ReadLE32(trailer + 20);
  if (archive_offset + archive_length + payload::kTrailerSize != size) return scan;

  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return scan;
  TarEntries entries(scan);
  std::vector<std::uint8_t> input(std::min<std::size_t>(kReadChunk, archive_length));
  std::vector<std::uint8_t> output(kInflateChunk);
  uLong crc = crc32(0, nullptr, 0);
  bool inflated = false;
  bool readable = program.SeekTo(offset + static_cast<std::int64_t>(archive_offset));
  for (std::uint32_t done = 0; readable && done < archive_length;) {
    const std::size_t want = std::min<std::size_t>(input.size(), archive_length - done);
    if (program.Read(input.data(), want) != want) {
      readable = false;
      break;
    }
    done += static_cast<std::uint32_t>(want);
    crc = crc32(crc, input.data(), static_cast<uInt>(want));
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(want);
    // Until this input is used up and zlib holds no more output for it.
    bool failed = false;
    do {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      entries.Feed(output.data(), output.size() - stream.avail_out);
      if (status == Z_STREAM_END) {
        inflated = true;
      } else if (status != Z_OK) {
        failed = true;
      }
    } while (!inflated && !failed && (stream.avail_in > 0 || stream.avail_out == 0));
    if (failed) break;
  }
  inflateEnd(&stream);
  if (readable && inflated && crc == archive_crc) scan.kind = PayloadScan::Kind::kWhole;
  return scan;
}

int ScanPayloads(const std::string& program_path) {
  PayloadScans.fill(PayloadScan{});
  platform::File program = platform::File::OpenRead(program_path);
  if (!program.IsOpen()) return -1;
  FileSource source(program);
  const records::SignatureCheck signatures = records::CheckSignatures(source);
  if (signatures.failure != records::kReadOk) return -1;
  std::int64_t offset = signatures.start + static_cast<std::int64_t>(records::kSignatureSize) +
                        static_cast<std::int64_t>(records::kHeaderSize) +
                        static_cast<std::int64_t>(records::kDiskRecordSize) * Description.NbDisks;
  const int disks = std::min<int>(Description.NbDisks, records::kMaxDisks);
  for (int disk = 1; disk <= disks; ++disk) {
    if (!DiskTable[disk]) return -1;
    const std::uint32_t size = records::PayloadSize(*DiskTable[disk]);
    PayloadScans[disk] = ScanPayload(program, offset, size);
    if (PayloadScans[disk].kind == PayloadScan::Kind::kDamaged) return disk;
    offset += size;
  }
  return 0;
}

std::uint64_t RoomNeeded(std::uint64_t cluster_bytes) {
  if (cluster_bytes == 0) cluster_bytes = 1;
  std::uint64_t room = 0;
  const int disks = std::min<int>(Description.NbDisks, records::kMaxDisks);
  for (int disk = 1; disk <= disks; ++disk) {
    const PayloadScan& scan = PayloadScans[disk];
    for (const std::uint64_t size : scan.file_sizes) {
      room += (size + cluster_bytes - 1) / cluster_bytes * cluster_bytes;
    }
    room += (static_cast<std::uint64_t>(scan.directories) + 1) * cluster_bytes;
  }
  return room;
}

}  // namespace datafile
