// FAT12 on the 1.44 Mb geometry: 2880 sectors of 512 bytes, 80 tracks, 2 heads,
// 18 sectors a track, one sector a cluster, 2 FATs of 9 sectors, 224 root entries.
// Names are 8.3 in upper case. Every image written here passes fsck.fat and mtools.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io_status.h"
#include "platform/page_buffer.h"

namespace fat12 {

inline constexpr std::uint32_t kSectorBytes = 512;
inline constexpr std::uint32_t kSectors = 2880;
inline constexpr std::uint32_t kImageBytes = kSectorBytes * kSectors;  // 1,474,560

// True for a valid DOS 8.3 name: 1 to 8 characters, optionally a dot and 1 to 3 more, no
// characters DOS forbids (control characters, space, " * + , / : ; < = > ? [ \ ] |), and
// no bytes outside printable ASCII (a UTF-8 host name has no one meaning in a code page).
// Lower case is accepted (it is stored in upper case).
bool IsValidShortName(std::string_view name);
// The 11-character directory form of a valid short name, upper case and space padded:
// "readme.txt" gives "README  TXT". Empty when the name is not valid.
std::string PackShortName(std::string_view name);
// True for a valid volume label: at most 11 characters, none that DOS forbids in a label
// (control characters, " * + , . / : ; < = > ? [ \ ] |); spaces are allowed.
bool IsValidLabel(std::string_view label);

struct FormatOptions {
  std::string label;             // at most 11 characters; empty for none
  std::uint32_t serial = 0;      // volume serial number
  bool quick = false;            // rewrite only the system area (boot, FATs, root)
  std::string system_files_dir;  // non-empty: copy the system files found there
};

// What a format leaves, from the image it wrote: no need to read it back.
struct FormatReport {
  std::uint64_t free_bytes = 0;
};

struct DirectoryEntry {
  std::string name;  // "NAME.EXT"
  bool directory = false;
  std::uint32_t size = 0;
};

// Sectors [first, first + count) of the image.
struct SectorRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool operator==(const SectorRun&) const = default;
};

// The host file or device an image was read from, held open by its volume so that the
// changes go back to that very medium (platform/posix/fat12_file.cpp says what it holds).
class HostMedium {
 public:
  virtual ~HostMedium() = default;
};

// A FAT12 volume, held in memory as its image bytes. Every operation works on those bytes
// alone; the platform moves them between memory and the host file (platform/fat12_file.h).
// Changes reach the file when they are committed there; a volume dropped without that
// leaves the file as it was.
class Volume {
 public:
  // The volume in an image already in memory; nothing is read or written. Null with
  // `failure` when the bytes are not a formatted FAT12 diskette of at most 1.44 Mb (only the
  // first 1,474,560 bytes count). A volume that is not writable refuses every change.
  static std::unique_ptr<Volume> FromImage(std::vector<std::uint8_t> image, bool writable,
                                           platform::Result& failure);
  // The same, taking over image bytes read straight into a page buffer.
  static std::unique_ptr<Volume> FromPageBuffer(platform::PageBuffer image, bool writable,
                                                platform::Result& failure);
  // A freshly formatted, empty volume: boot sector, two FATs, the root directory with the
  // label. Its whole system area counts as changed. Null when there is no memory for it.
  static std::unique_ptr<Volume> Blank(const FormatOptions& options);
  virtual ~Volume() = default;

  virtual std::uint64_t FreeBytes() const = 0;
  virtual std::uint32_t FreeClusters() const = 0;
  virtual std::string Label() const = 0;

  // Paths use "/" or "\" between components, relative to the root. A failure's message
  // names the path and the reason.
  // Creates a directory; succeeds when it exists already.
  virtual platform::Result MakeDirectory(std::string_view path) = 0;
  // Writes a whole file, replacing one of the same name. When the volume is full it
  // fails with "full" and the volume holds no part of the file; a volume opened for
  // reading only gives "write-protected".
  virtual platform::Result WriteFile(std::string_view path, std::span<const std::uint8_t> data,
                                     std::time_t modified) = 0;
  // The same for a system file: the two start-up files (IO.SYS, MSDOS.SYS and their
  // other names) are hidden, system and read-only.
  virtual platform::Result WriteSystemFile(std::string_view name,
                                           std::span<const std::uint8_t> data,
                                           std::time_t modified) = 0;
  virtual platform::Result ReadFile(std::string_view path,
                                    std::vector<std::uint8_t>& data) const = 0;
  virtual platform::Result List(std::string_view directory,
                                std::vector<DirectoryEntry>& entries) const = 0;

  virtual bool Writable() const = 0;
  // The image as it stands, changes included once TakeChanges has run.
  virtual std::span<const std::uint8_t> Image() const = 0;
  // Brings the image up to date and hands over the runs of sectors changed since the
  // volume was made or last taken, in order. Runs apart by at most `join_gap` unchanged
  // sectors become one (those sectors are written again as they are).
  virtual std::vector<SectorRun> TakeChanges(std::uint32_t join_gap) = 0;

  // The host file the image was read from (platform/fat12_file.h), where its changes go
  // back through the medium kept open; empty and null for a volume made in memory.
  const std::string& HostPath() const { return host_path_; }
  HostMedium* Host() const { return host_.get(); }
  void SetHost(std::string host_path, std::unique_ptr<HostMedium> host) {
    host_path_ = std::move(host_path);
    host_ = std::move(host);
  }

 private:
  std::string host_path_;
  std::unique_ptr<HostMedium> host_;
};

}  // namespace fat12
