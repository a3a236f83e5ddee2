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
#include <vector>

#include "platform/page_buffer.h"

namespace platform::fat12 {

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

// Formats the image or block device at host_path for 1.44 Mb. A file shorter than the
// image is extended and one that does not exist is created; a full format rewrites every
// sector. The image is built in memory, written in as few writes as its layout allows and
// synced once. False with a reason on failure (errno is kept: ENOSPC, EACCES, EROFS).
[[nodiscard]] bool Format(const std::string& host_path, const FormatOptions& options,
                          std::string& error);
[[nodiscard]] bool Format(const std::string& host_path, const FormatOptions& options,
                          FormatReport& report, std::string& error);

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
// changes go back to that very medium (fat12_file.cpp says what it holds).
class HostMedium {
 public:
  virtual ~HostMedium() = default;
};

// A FAT12 volume, held in memory as its image bytes. Every operation but Open and Commit
// works on those bytes alone (fat12_volume.cpp); Open and Commit move them between memory
// and the host file (fat12_file.cpp). Changes reach the file when Commit runs; a volume
// dropped without Commit leaves the file as it was.
class Volume {
 public:
  // The volume in an image already in memory; nothing is read or written. Null with a
  // reason when the bytes are not a formatted FAT12 diskette of at most 1.44 Mb (only the
  // first 1,474,560 bytes count). A volume that is not writable refuses every change.
  static std::unique_ptr<Volume> FromImage(std::vector<std::uint8_t> image, bool writable,
                                           std::string& error);
  // The same, taking over image bytes read straight into a page buffer.
  static std::unique_ptr<Volume> FromPageBuffer(PageBuffer image, bool writable,
                                                std::string& error);
  // A freshly formatted, empty volume: boot sector, two FATs, the root directory with the
  // label. Its whole system area counts as changed. Null when there is no memory for it.
  static std::unique_ptr<Volume> Blank(const FormatOptions& options);
  // The image of the file or block device at host_path, for Commit to write back. The
  // file stays open while the volume lives (read-write when `writable`).
  static std::unique_ptr<Volume> Open(const std::string& host_path, bool writable,
                                      std::string& error);
  virtual ~Volume() = default;

  virtual std::uint64_t FreeBytes() const = 0;
  virtual std::uint32_t FreeClusters() const = 0;
  virtual std::string Label() const = 0;

  // Paths use "/" or "\" between components, relative to the root.
  // Creates a directory; succeeds when it exists already.
  [[nodiscard]] virtual bool MakeDirectory(std::string_view path, std::string& error) = 0;
  // Writes a whole file, replacing one of the same name. When the volume is full it
  // fails with errno ENOSPC and the volume holds no part of the file.
  [[nodiscard]] virtual bool WriteFile(std::string_view path, std::span<const std::uint8_t> data,
                                       std::time_t modified, std::string& error) = 0;
  // The same for a system file: the two start-up files (IO.SYS, MSDOS.SYS and their
  // other names) are hidden, system and read-only.
  [[nodiscard]] virtual bool WriteSystemFile(std::string_view name,
                                             std::span<const std::uint8_t> data,
                                             std::time_t modified, std::string& error) = 0;
  [[nodiscard]] virtual bool ReadFile(std::string_view path, std::vector<std::uint8_t>& data,
                                      std::string& error) const = 0;
  [[nodiscard]] virtual bool List(std::string_view directory, std::vector<DirectoryEntry>& entries,
                                  std::string& error) const = 0;

  virtual bool Writable() const = 0;
  // The image as it stands, changes included once TakeChanges has run.
  virtual std::span<const std::uint8_t> Image() const = 0;
  // Brings the image up to date and hands over the runs of sectors changed since the
  // volume was made or last taken, in order. Runs apart by at most `join_gap` unchanged
  // sectors become one (those sectors are written again as they are).
  virtual std::vector<SectorRun> TakeChanges(std::uint32_t join_gap) = 0;

  // Writes every change to the host file that Open read, through the descriptor that read
  // it, in as few writes as the changes allow, and syncs it once. When the slot's path no
  // longer names that medium (another diskette was put in meanwhile, or its write-protect
  // tab moved) nothing is written, to either diskette: it fails with errno ESTALE.
  [[nodiscard]] bool Commit(std::string& error);

 private:
  std::string host_path_;  // where Open found the image; empty for a volume made in memory
  std::unique_ptr<HostMedium> host_;  // the open medium; null for a volume made in memory
};

}  // namespace platform::fat12
