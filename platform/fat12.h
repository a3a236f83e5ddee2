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

// Formats the image or block device at host_path for 1.44 Mb. A file shorter than the
// image is extended; a full format rewrites every sector. False with a reason on failure
// (errno is kept: ENOSPC, EACCES, EROFS).
bool Format(const std::string& host_path, const FormatOptions& options, std::string& error);

struct DirectoryEntry {
  std::string name;      // "NAME.EXT"
  bool directory = false;
  std::uint32_t size = 0;
};

// A formatted volume opened for reading and writing. Changes are written to the image
// when Commit runs; a volume dropped without Commit leaves the image as it was.
class Volume {
 public:
  static std::unique_ptr<Volume> Open(const std::string& host_path, bool writable,
                                      std::string& error);
  virtual ~Volume() = default;

  virtual std::uint64_t FreeBytes() const = 0;
  virtual std::uint32_t FreeClusters() const = 0;
  virtual std::string Label() const = 0;

  // Paths use "/" or "\" between components, relative to the root.
  // Creates a directory; succeeds when it exists already.
  virtual bool MakeDirectory(std::string_view path, std::string& error) = 0;
  // Writes a whole file, replacing one of the same name. When the volume is full it
  // fails with errno ENOSPC and the volume holds no part of the file.
  virtual bool WriteFile(std::string_view path, std::span<const std::uint8_t> data,
                         std::time_t modified, std::string& error) = 0;
  virtual bool ReadFile(std::string_view path, std::vector<std::uint8_t>& data,
                        std::string& error) const = 0;
  virtual bool List(std::string_view directory, std::vector<DirectoryEntry>& entries,
                    std::string& error) const = 0;
  // Writes every change to the image and syncs it.
  virtual bool Commit(std::string& error) = 0;
};

}  // namespace platform::fat12
