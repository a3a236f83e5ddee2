// Opening the archive of a located payload for reading: the gzip stream inflated in a
// second thread and libarchive's tar reader over its blocks.
#pragma once

#include <archive.h>

#include <memory>
#include <string>

#include "payload/payload_format.h"
#include "platform/mapped_file.h"

namespace payload {

class GzipStream;

// The archive of a located payload opened for reading: a second thread inflates the gzip
// stream (never past the archive's last byte) and libarchive's tar reader takes its
// blocks.
class ArchiveSource {
 public:
  ~ArchiveSource();
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

  // Null with a message and a payload status when the file or the archive cannot be
  // opened: kExitMissing for the file, kExitDamaged or kExitTruncated for the archive.
  static std::unique_ptr<ArchiveSource> Open(const std::string& path, const std::string& name,
                                             const Trailer& trailer, int& status,
                                             std::string& error);
  static std::unique_ptr<ArchiveSource> Open(std::shared_ptr<const platform::MappedFile> file,
                                             const std::string& name, const Trailer& trailer,
                                             int& status, std::string& error);
  // Open in its two steps: Start begins inflating in the second thread and returns at
  // once; OpenReader opens the tar reader, which waits for the first inflated block, and
  // gives what Open would have (kExitOk, or a status with a message naming `name`).
  // With `inflate_here`, an archive that can be inflated whole waits for InflateHere to
  // inflate it in the calling thread.
  [[nodiscard]] static std::unique_ptr<ArchiveSource> Start(
      std::shared_ptr<const platform::MappedFile> file, const Trailer& trailer,
      bool inflate_here = false);
  // For a source started with `inflate_here`: inflates the archive whole in this thread,
  // or starts the second thread to stream it.
  void InflateHere();
  [[nodiscard]] int OpenReader(const std::string& name, std::string& error);

  struct archive* Get() const {
    return archive_;
  }
  // Whether every byte of the archive has been inflated and handed to libarchive.
  bool Exhausted() const;
  // Whether the data blocks libarchive hands out stay valid until the source goes: the
  // archive was inflated whole, so that they point into that one buffer.
  bool BlocksStay() const;
  // The payload status for the libarchive read failure just reported: kExitTruncated when
  // the input ran out in the middle of the data, kExitDamaged otherwise.
  int ReadFailureStatus() const;
  // ReadFailureStatus() with its reason: "the archive ends early: " or "damaged archive: "
  // and libarchive's words, or `unreadable` when it has none.
  int DescribeReadFailure(const char* unreadable, std::string& reason) const;

 private:
  ArchiveSource() = default;
  static la_ssize_t ReadCallback(struct archive*, void* self, const void** block);
  void NoteStartError();

  std::shared_ptr<const platform::MappedFile> file_;
  std::unique_ptr<GzipStream> stream_;
  struct archive* archive_ = nullptr;
  // Why Start could not begin inflating, for OpenReader to report.
  int start_status_ = kExitOk;
  std::string start_error_;
};

}  // namespace payload
