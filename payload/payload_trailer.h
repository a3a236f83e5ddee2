// Finding, checking and opening the archive inside a payload: the trailer at the end of
// the file says where the tar.gz starts, how long it is and its CRC-32.
#pragma once

#include <archive.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "payload/payload_format.h"

namespace payload {

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const Trailer& trailer);
// False when the bytes do not start with the trailer magic.
[[nodiscard]] bool DecodeTrailer(std::span<const std::uint8_t> bytes, Trailer& trailer);

// CRC-32 (the zlib polynomial) continued from `crc` over `bytes`.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// A payload file mapped into memory, read-only, for as long as anything holds it.
class MappedFile {
 public:
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Null with a message naming `name` when the file cannot be opened or mapped.
  static std::shared_ptr<const MappedFile> Map(const std::string& path, const std::string& name,
                                               std::string& error);
  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

 private:
  MappedFile() = default;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Reads the trailer of the payload at `path` (called `name` in messages) and checks that the
// archive it names lies whole inside the file and matches its CRC-32. Returns kExitOk, kExitMissing
// (no trailer, or the file cannot be read), kExitTruncated (the file ends before the archive does)
// or kExitDamaged (CRC mismatch, bytes between archive and trailer); messages name the file and the
// reason.
[[nodiscard]] int LocateArchive(const std::string& path, const std::string& name, Trailer& trailer,
                                std::string& error);
// The same for a file already mapped.
[[nodiscard]] int LocateArchive(const MappedFile& file, const std::string& name, Trailer& trailer,
                                std::string& error);
// LocateArchive in its two steps, so that the archive can be inflated while its CRC-32 is
// checked: FindArchive reads and checks the trailer, CheckArchive compares the CRC-32.
[[nodiscard]] int FindArchive(const MappedFile& file, const std::string& name, Trailer& trailer,
                              std::string& error);
[[nodiscard]] int CheckArchive(const MappedFile& file, const std::string& name,
                               const Trailer& trailer, std::string& error);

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
  static std::unique_ptr<ArchiveSource> Open(std::shared_ptr<const MappedFile> file,
                                             const std::string& name, const Trailer& trailer,
                                             int& status, std::string& error);
  // Open in its two steps: Start begins inflating in the second thread and returns at
  // once; OpenReader opens the tar reader, which waits for the first inflated block, and
  // gives what Open would have (kExitOk, or a status with a message naming `name`).
  // With `inflate_here`, an archive that can be inflated whole waits for InflateHere to
  // inflate it in the calling thread.
  [[nodiscard]] static std::unique_ptr<ArchiveSource> Start(std::shared_ptr<const MappedFile> file,
                                                            const Trailer& trailer,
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

  std::shared_ptr<const MappedFile> file_;
  std::unique_ptr<GzipStream> stream_;
  struct archive* archive_ = nullptr;
  // Why Start could not begin inflating, for OpenReader to report.
  int start_status_ = kExitOk;
  std::string start_error_;
};

}  // namespace payload
