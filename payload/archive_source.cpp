// The archive of a payload opened for reading.
#include "payload/archive_source.h"

#include <cerrno>
#include <cstring>

#include "payload/gzip_stream.h"
#include "payload/payload_trailer.h"
#include "platform/io_status.h"

namespace payload {

ArchiveSource::~ArchiveSource() {
  // The reader goes first, while the stream and mapping it reads from still exist; the members
  // then go in reverse order, the stream before the file. The pointer is null when OpenReader was
  // never reached or refused early.
  if (archive_ != nullptr) archive_read_free(archive_);
}

bool ArchiveSource::Exhausted() const { return stream_->Finished(); }

bool ArchiveSource::BlocksStay() const { return stream_->InflatedWhole(); }

int ArchiveSource::ReadFailureStatus() const {
  // A failure of the stream also reaches libarchive through ReadCallback, so the stream's own
  // status wins over any guess from libarchive's wording.
  if (stream_->FailureStatus() != 0) return stream_->FailureStatus();
  // libarchive says "truncated" when its input ends inside an entry; any other failure
  // is damage.
  const char* why = archive_error_string(archive_);
  // Without its first letter the word matches both "Truncated" and "truncated".
  const bool truncated = why != nullptr && (std::strstr(why, "runcated") != nullptr ||
                                            std::strstr(why, "Premature end") != nullptr);
  // The wording alone is not enough: if the stream still has bytes to give, the same message
  // counts as damage.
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
  // The block is handed over by pointer, not copied. A count of 0 passes through unchanged and
  // means end of input to libarchive.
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
  // Set ahead for a mapping failure; once the file is mapped, the other Open overwrites it.
  status = kExitMissing;
  auto file = MapPayload(path, name, error);
  if (!file) return nullptr;
  return Open(std::move(file), name, trailer, status, error);
}

std::unique_ptr<ArchiveSource> ArchiveSource::Open(std::shared_ptr<const platform::MappedFile> file,
                                                   const std::string& name, const Trailer& trailer,
                                                   int& status, std::string& error) {
  auto source = Start(std::move(file), trailer);
  status = source->OpenReader(name, error);
  if (status != kExitOk) return nullptr;
  return source;
}

std::unique_ptr<ArchiveSource> ArchiveSource::Start(
    std::shared_ptr<const platform::MappedFile> file, const Trailer& trailer, bool inflate_here) {
  std::unique_ptr<ArchiveSource> source(new ArchiveSource());
  source->file_ = std::move(file);
  const std::span<const std::uint8_t> bytes = source->file_->Bytes();
  // The subtraction cannot wrap once the first test has passed, whereas offset plus length could.
  // With 1000 bytes, offset 900 and length 200, 200 exceeds the remaining 100 and the archive is
  // refused.
  if (trailer.archive_offset > bytes.size() ||
      trailer.archive_length > bytes.size() - trailer.archive_offset) {
    // The source is returned without a stream, so OpenReader has to run before any method that
    // uses the stream.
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
  // Start refused the range; its status stays for OpenReader to report.
  if (!stream_) return;
  stream_->InflateHere();
  NoteStartError();
}

void ArchiveSource::NoteStartError() {
  // Writes only on failure, so calling it again never clears an earlier error.
  if (const platform::Result start_error = stream_->StartError(); !start_error.Ok()) {
    start_status_ = kExitWriteFailed;
    start_error_ =
        "cannot start the decompressor: " + platform::SystemErrorText((start_error).code);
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
  // Only tar is registered, since the stream has already undone the gzip layer. Opening calls
  // ReadCallback with this object's address, so the object must stay where it is.
  if (archive_read_support_format_tar(archive_) != ARCHIVE_OK ||
      archive_read_open(archive_, this, nullptr, &ArchiveSource::ReadCallback, nullptr) !=
          ARCHIVE_OK) {
    // The reader is kept after a failure: its error text is read here, and the destructor frees
    // it.
    const int status = DescribeReadFailure("not a tar.gz archive", error);
    error = name + ": " + error;
    return status;
  }
  return kExitOk;
}

}  // namespace payload
