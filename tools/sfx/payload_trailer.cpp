// The trailer of a payload and the reading of the archive it points at.
#include "tools/sfx/payload_trailer.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace sfx {
namespace {

// Blocks of 1 MiB: few system calls, and libarchive's gzip reader takes them whole.
constexpr std::size_t kReadBlock = 1 << 20;

// Writes the low `bytes` bytes of `value`, least significant first, whatever the host's own byte
// order: 0x0102 in 4 bytes becomes 02 01 00 00. Higher bits are dropped silently, and `bytes` may
// be 8 at most, since a shift by 64 is undefined.
void PutLittleEndian(std::uint8_t* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Starts at the last byte, the most significant, and shifts it up as the lower ones follow: 02 01
// 00 00 gives 0x0102 again.
std::uint64_t GetLittleEndian(const std::uint8_t* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// Reads errno as it is now, so it has to be called before anything else can change it.
std::string Reason() { return std::strerror(errno); }

// Closes the file on every return path; unique_ptr skips the deleter for null, so a failed fopen
// needs no special case.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// Layout: magic from byte 0, offset in bytes 8 to 15, length in 16 to 19, CRC-32 in 20 to 23.
// DecodeTrailer reads the same positions, so the two must change together.
std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const Trailer& trailer) {
  std::array<std::uint8_t, kTrailerSize> out{};
  std::memcpy(out.data(), kTrailerMagic, sizeof kTrailerMagic);
  PutLittleEndian(out.data() + 8, trailer.archive_offset, 8);
  PutLittleEndian(out.data() + 16, trailer.archive_length, 4);
  PutLittleEndian(out.data() + 20, trailer.archive_crc32, 4);
  return out;
}

// Checks only the size and the magic, and leaves `trailer` untouched when either fails. Whether
// the numbers fit the file is for LocateArchive to find out.
bool DecodeTrailer(std::span<const std::uint8_t> bytes, Trailer& trailer) {
  if (bytes.size() < kTrailerSize) return false;
  if (std::memcmp(bytes.data(), kTrailerMagic, sizeof kTrailerMagic) != 0) return false;
  trailer.archive_offset = GetLittleEndian(bytes.data() + 8, 8);
  trailer.archive_length = static_cast<std::uint32_t>(GetLittleEndian(bytes.data() + 16, 4));
  trailer.archive_crc32 = static_cast<std::uint32_t>(GetLittleEndian(bytes.data() + 20, 4));
  return true;
}

// A running checksum: start with 0 and pass each result back in for the next piece. An empty span
// returns `crc` unchanged without reaching zlib, which would answer a null pointer with its
// starting value.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // zlib takes lengths as uInt: feed very large spans in pieces.
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(n)));
    bytes = bytes.subspan(n);
  }
  return crc;
}

// Checks from the cheapest to the dearest: trailer present, range inside the file, no gap before
// the trailer, then the CRC-32 of the whole archive. `trailer` is already filled in when one of
// the later checks fails, so only kExitOk vouches for it.
int LocateArchive(const std::string& path, const std::string& name, Trailer& trailer,
                  std::string& error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = name + ": cannot open: " + Reason();
    return kExitMissing;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) {
    error = name + ": cannot seek: " + Reason();
    return kExitMissing;
  }
  const long end = std::ftell(file.get());
  if (end < 0) {
    error = name + ": cannot tell its size: " + Reason();
    return kExitMissing;
  }
  const auto size = static_cast<std::uint64_t>(end);
  std::array<std::uint8_t, kTrailerSize> raw{};
  // The size test has to come first: in a shorter file the seek would go to a negative position.
  if (size < kTrailerSize || std::fseek(file.get(), end - long{kTrailerSize}, SEEK_SET) != 0 ||
      std::fread(raw.data(), 1, raw.size(), file.get()) != raw.size() ||
      !DecodeTrailer(raw, trailer)) {
    error = name + ": no archive: the file does not end with a payload trailer";
    return kExitMissing;
  }
  const std::uint64_t room = size - kTrailerSize;
  // Compared by subtraction because offset plus length could wrap around 64 bits; the first test
  // keeps the subtraction from going below zero. With room 1000, offset 900 and length 200, 200 >
  // 100 means truncated.
  if (trailer.archive_offset > room || trailer.archive_length > room - trailer.archive_offset) {
    error = name + ": the archive ends early: the trailer names " +
            std::to_string(trailer.archive_length) + " bytes from offset " +
            std::to_string(trailer.archive_offset) + ", the file holds " + std::to_string(room) +
            " bytes before its trailer";
    return kExitTruncated;
  }
  // The sum is at most `room` by now, so a difference can only be a gap: room 1000, offset 700 and
  // length 250 leave 50 unexpected bytes.
  if (trailer.archive_offset + trailer.archive_length != room) {
    error = name +
            ": damaged: " + std::to_string(room - trailer.archive_offset - trailer.archive_length) +
            " unexpected bytes between the archive and the trailer";
    return kExitDamaged;
  }
  if (std::fseek(file.get(), static_cast<long>(trailer.archive_offset), SEEK_SET) != 0) {
    error = name + ": cannot seek to the archive: " + Reason();
    return kExitDamaged;
  }
  std::vector<std::uint8_t> block(kReadBlock);
  std::uint64_t left = trailer.archive_length;
  std::uint32_t crc = Crc32(0, {});
  while (left > 0) {
    // The last read is cut to what is left, so the trailer never enters the checksum: 2.5 MiB are
    // read as 1, 1 and 0.5 MiB.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    const std::size_t got = std::fread(block.data(), 1, want, file.get());
    if (got != want) {
      error = name + ": cannot read the archive: " +
              (std::ferror(file.get()) ? Reason() : std::string("unexpected end of file"));
      return std::ferror(file.get()) ? kExitDamaged : kExitTruncated;
    }
    crc = Crc32(crc, std::span(block.data(), got));
    left -= got;
  }
  if (crc != trailer.archive_crc32) {
    error = name + ": damaged archive: CRC-32 mismatch";
    return kExitDamaged;
  }
  return kExitOk;
}

// Open may give up halfway, so either pointer can still be null here. The archive goes first
// because its read callback uses the file.
ArchiveSource::~ArchiveSource() {
  if (archive_ != nullptr) archive_read_free(archive_);
  if (file_ != nullptr) std::fclose(file_);
}

int ArchiveSource::ReadFailureStatus() const {
  // libarchive says "truncated" (gzip and tar readers alike) when its input ends inside a
  // member or an entry; any other failure is damage.
  const char* why = archive_error_string(archive_);
  // "runcated" matches both "Truncated" and "truncated".
  const bool truncated = why != nullptr && (std::strstr(why, "runcated") != nullptr ||
                                            std::strstr(why, "Premature end") != nullptr);
  return Exhausted() && truncated ? kExitTruncated : kExitDamaged;
}

// `unreadable` is the text used when libarchive gives no message of its own. The reason carries no
// program name; Open puts that in front.
int ArchiveSource::DescribeReadFailure(const char* unreadable, std::string& reason) const {
  const int status = ReadFailureStatus();
  const char* why = archive_error_string(archive_);
  reason = std::string(status == kExitTruncated ? "the archive ends early: " : "damaged archive: ") +
           (why != nullptr ? why : unreadable);
  return status;
}

// Returns the byte count, 0 at the end of the archive or -1 on an error. Each call overwrites the
// same buffer, so a block is valid only until the next one. A short read is passed on as it is.
la_ssize_t ArchiveSource::ReadCallback(struct archive* a, void* self, const void** block) {
  auto* source = static_cast<ArchiveSource*>(self);
  if (source->remaining_ == 0) return 0;
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(source->remaining_, source->buffer_.size()));
  const std::size_t got = std::fread(source->buffer_.data(), 1, want, source->file_);
  if (got == 0) {
    if (std::ferror(source->file_)) {
      archive_set_error(a, errno, "read error");
      return -1;
    }
    source->remaining_ = 0;  // the file ended early: libarchive sees the end of its input
    return 0;
  }
  source->remaining_ -= got;
  *block = source->buffer_.data();
  return static_cast<la_ssize_t>(got);
}

// `status` has a meaning only when null is returned. Neither the range nor the CRC-32 is checked
// here.
std::unique_ptr<ArchiveSource> ArchiveSource::Open(const std::string& path, const std::string& name,
                                                   const Trailer& trailer, int& status,
                                                   std::string& error) {
  status = kExitMissing;
  std::unique_ptr<ArchiveSource> source(new ArchiveSource());
  source->file_ = std::fopen(path.c_str(), "rb");
  if (source->file_ == nullptr) {
    error = name + ": cannot open: " + Reason();
    return nullptr;
  }
  // Our own blocks are large already: stdio's buffer would only add a copy.
  std::setvbuf(source->file_, nullptr, _IONBF, 0);
  if (std::fseek(source->file_, static_cast<long>(trailer.archive_offset), SEEK_SET) != 0) {
    error = name + ": cannot seek to the archive: " + Reason();
    return nullptr;
  }
  // Limits the reading to the archive, so libarchive does not see the trailer behind it. This, the
  // buffer and the file position must be set before archive_read_open, which may already call
  // ReadCallback.
  source->remaining_ = trailer.archive_length;
  source->buffer_.resize(kReadBlock);
  source->archive_ = archive_read_new();
  if (source->archive_ == nullptr) {
    error = name + ": out of memory";
    return nullptr;
  }
  if (archive_read_support_filter_gzip(source->archive_) != ARCHIVE_OK ||
      archive_read_support_format_tar(source->archive_) != ARCHIVE_OK ||
      archive_read_open(source->archive_, source.get(), nullptr, &ArchiveSource::ReadCallback,
                        nullptr) != ARCHIVE_OK) {
    status = source->DescribeReadFailure("not a tar.gz archive", error);
    error = name + ": " + error;
    return nullptr;
  }
  return source;
}

}  // namespace sfx
