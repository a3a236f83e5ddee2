// The trailer of a payload and the reading of the archive it points at.
#include "payload/payload_trailer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bytes/little_endian.h"
#include "payload/gzip_stream.h"
#include "platform/error_text.h"

namespace payload {
namespace {

using bytes::ReadLittleEndian;
using bytes::WriteLittleEndian;

std::string Reason() { return std::strerror(errno); }

}  // namespace

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const Trailer& trailer) {
  std::array<std::uint8_t, kTrailerSize> out{};
  std::memcpy(out.data(), kTrailerMagic, sizeof kTrailerMagic);
  WriteLittleEndian(out.data() + 8, trailer.archive_offset, 8);
  WriteLittleEndian(out.data() + 16, trailer.archive_length, 4);
  WriteLittleEndian(out.data() + 20, trailer.archive_crc32, 4);
  return out;
}

bool DecodeTrailer(std::span<const std::uint8_t> bytes, Trailer& trailer) {
  if (bytes.size() < kTrailerSize) return false;
  if (std::memcmp(bytes.data(), kTrailerMagic, sizeof kTrailerMagic) != 0) return false;
  trailer.archive_offset = ReadLittleEndian(bytes.data() + 8, 8);
  trailer.archive_length = static_cast<std::uint32_t>(ReadLittleEndian(bytes.data() + 16, 4));
  trailer.archive_crc32 = static_cast<std::uint32_t>(ReadLittleEndian(bytes.data() + 20, 4));
  return true;
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // libdeflate's CRC-32 uses the processor's carry-less multiplication where it has it.
  return static_cast<std::uint32_t>(libdeflate_crc32(crc, bytes.data(), bytes.size()));
}

MappedFile::~MappedFile() {
  if (size_ > 0) munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::shared_ptr<const MappedFile> MappedFile::Map(const std::string& path, const std::string& name,
                                                  std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = name + ": cannot open: " + Reason();
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = name + ": cannot tell its size: " + Reason();
    close(fd);
    return nullptr;
  }
  std::shared_ptr<MappedFile> file(new MappedFile());
  file->size_ = static_cast<std::size_t>(info.st_size);
  if (file->size_ > 0) {
    void* mapped = mmap(nullptr, file->size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
      error = name + ": cannot read: " + Reason();
      file->size_ = 0;
      close(fd);
      return nullptr;
    }
    file->data_ = static_cast<const std::uint8_t*>(mapped);
    madvise(mapped, file->size_, MADV_SEQUENTIAL);
  }
  close(fd);
  return file;
}

int LocateArchive(const std::string& path, const std::string& name, Trailer& trailer,
                  std::string& error) {
  const auto file = MappedFile::Map(path, name, error);
  if (!file) return kExitMissing;
  return LocateArchive(*file, name, trailer, error);
}

int LocateArchive(const MappedFile& file, const std::string& name, Trailer& trailer,
                  std::string& error) {
  const int status = FindArchive(file, name, trailer, error);
  return status != kExitOk ? status : CheckArchive(file, name, trailer, error);
}

int FindArchive(const MappedFile& file, const std::string& name, Trailer& trailer,
                std::string& error) {
  const std::span<const std::uint8_t> bytes = file.Bytes();
  const std::uint64_t size = bytes.size();
  if (size < kTrailerSize || !DecodeTrailer(bytes.subspan(size - kTrailerSize), trailer)) {
    error = name + ": no archive: the file does not end with a payload trailer";
    return kExitMissing;
  }
  const std::uint64_t room = size - kTrailerSize;
  if (trailer.archive_offset > room || trailer.archive_length > room - trailer.archive_offset) {
    error = name + ": the archive ends early: the trailer names " +
            std::to_string(trailer.archive_length) + " bytes from offset " +
            std::to_string(trailer.archive_offset) + ", the file holds " + std::to_string(room) +
            " bytes before its trailer";
    return kExitTruncated;
  }
  if (trailer.archive_offset + trailer.archive_length != room) {
    error = name +
            ": damaged: " + std::to_string(room - trailer.archive_offset - trailer.archive_length) +
            " unexpected bytes between the archive and the trailer";
    return kExitDamaged;
  }
  return kExitOk;
}

int CheckArchive(const MappedFile& file, const std::string& name, const Trailer& trailer,
                 std::string& error) {
  // The whole archive is checked before anything is written.
  if (Crc32(0, file.Bytes().subspan(trailer.archive_offset, trailer.archive_length)) !=
      trailer.archive_crc32) {
    error = name + ": damaged archive: CRC-32 mismatch";
    return kExitDamaged;
  }
  return kExitOk;
}

ArchiveSource::~ArchiveSource() {
  if (archive_ != nullptr) archive_read_free(archive_);
}

bool ArchiveSource::Exhausted() const { return stream_->Finished(); }

bool ArchiveSource::BlocksStay() const { return stream_->InflatedWhole(); }

int ArchiveSource::ReadFailureStatus() const {
  if (stream_->FailureStatus() != 0) return stream_->FailureStatus();
  // libarchive says "truncated" when its input ends inside an entry; any other failure
  // is damage.
  const char* why = archive_error_string(archive_);
  const bool truncated = why != nullptr && (std::strstr(why, "runcated") != nullptr ||
                                            std::strstr(why, "Premature end") != nullptr);
  return Exhausted() && truncated ? kExitTruncated : kExitDamaged;
}

int ArchiveSource::DescribeReadFailure(const char* unreadable, std::string& reason) const {
  const int status = ReadFailureStatus();
  const char* why = stream_->FailureStatus() != 0 ? stream_->FailureReason().c_str()
                                                  : archive_error_string(archive_);
  reason =
      std::string(status == kExitTruncated ? "the archive ends early: " : "damaged archive: ") +
      (why != nullptr ? why : unreadable);
  return status;
}

la_ssize_t ArchiveSource::ReadCallback(struct archive* a, void* self, const void** block) {
  auto* source = static_cast<ArchiveSource*>(self);
  const std::ptrdiff_t got = source->stream_->Next(block);
  if (got < 0) {
    archive_set_error(a, EIO, "%s", source->stream_->FailureReason().c_str());
    return -1;
  }
  return static_cast<la_ssize_t>(got);
}

std::unique_ptr<ArchiveSource> ArchiveSource::Open(const std::string& path, const std::string& name,
                                                   const Trailer& trailer, int& status,
                                                   std::string& error) {
  status = kExitMissing;
  auto file = MappedFile::Map(path, name, error);
  if (!file) return nullptr;
  return Open(std::move(file), name, trailer, status, error);
}

std::unique_ptr<ArchiveSource> ArchiveSource::Open(std::shared_ptr<const MappedFile> file,
                                                   const std::string& name, const Trailer& trailer,
                                                   int& status, std::string& error) {
  auto source = Start(std::move(file), trailer);
  status = source->OpenReader(name, error);
  if (status != kExitOk) return nullptr;
  return source;
}

std::unique_ptr<ArchiveSource> ArchiveSource::Start(std::shared_ptr<const MappedFile> file,
                                                    const Trailer& trailer, bool inflate_here) {
  std::unique_ptr<ArchiveSource> source(new ArchiveSource());
  source->file_ = std::move(file);
  const std::span<const std::uint8_t> bytes = source->file_->Bytes();
  if (trailer.archive_offset > bytes.size() ||
      trailer.archive_length > bytes.size() - trailer.archive_offset) {
    source->start_status_ = kExitTruncated;
    source->start_error_ = "the archive ends early";
    return source;
  }
  source->stream_ = std::make_unique<GzipStream>(
      bytes.subspan(trailer.archive_offset, trailer.archive_length),
      inflate_here ? GzipStream::Where::kHere : GzipStream::Where::kInThread);
  source->NoteStartError();
  return source;
}

void ArchiveSource::InflateHere() {
  if (!stream_) return;
  stream_->InflateHere();
  NoteStartError();
}

void ArchiveSource::NoteStartError() {
  if (const platform::IoStatus start_error = stream_->StartError(); !start_error.Ok()) {
    start_status_ = kExitWriteFailed;
    start_error_ = "cannot start the decompressor: " + platform::ErrorText(start_error);
  }
}

int ArchiveSource::OpenReader(const std::string& name, std::string& error) {
  if (start_status_ != kExitOk) {
    error = name + ": " + start_error_;
    return start_status_;
  }
  archive_ = archive_read_new();
  if (archive_ == nullptr) {
    error = name + ": out of memory";
    return kExitMissing;
  }
  if (archive_read_support_format_tar(archive_) != ARCHIVE_OK ||
      archive_read_open(archive_, this, nullptr, &ArchiveSource::ReadCallback, nullptr) !=
          ARCHIVE_OK) {
    const int status = DescribeReadFailure("not a tar.gz archive", error);
    error = name + ": " + error;
    return status;
  }
  return kExitOk;
}

}  // namespace payload
