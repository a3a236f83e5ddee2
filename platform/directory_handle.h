// Writing below a directory without following links: the payload stub opens each
// directory of a destination relative to its parent and creates each file relative to
// its directory, so that no symbolic link already in the destination carries a file
// elsewhere, and nothing is written through one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/io_status.h"

// windows.h, which libarchive's header includes on Windows, makes CreateFile a macro for
// its own function: the method below keeps its name in every file.
#undef CreateFile

namespace platform {

// A file's time of last change.
struct FileTime {
  std::int64_t seconds = 0;
  long nanoseconds = 0;
};

// What stands at a name inside a directory, a link taken as itself.
enum class EntryKind { kNone, kDirectory, kLink, kOther };

// A file made by DirectoryHandle::CreateFile, open for writing; closed when it goes.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  bool IsOpen() const { return handle_ >= 0; }
  // Writes from the front of `bytes`; `written` says how many went. A signal that came
  // first gives kInterrupted with nothing written.
  Result Write(std::span<const std::uint8_t> bytes, std::size_t& written);
  // Moves the write position to `offset` (the gap of a sparse file).
  Result Seek(std::int64_t offset);
  // Makes the file `size` bytes long.
  Result Resize(std::int64_t size);
  Result SetModified(const FileTime& modified);
  // Closes now; a failure here can be the last write's.
  Result Close();

 private:
  friend class DirectoryHandle;
  explicit NewFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// An open directory; names are single components inside it. Closed when it goes.
class DirectoryHandle {
 public:
  DirectoryHandle() = default;
  ~DirectoryHandle();
  DirectoryHandle(DirectoryHandle&& other) noexcept;
  DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  // The directory at the host path (links on the way followed: the caller named it).
  static DirectoryHandle Open(const std::string& host_path, Result& status);

  bool IsOpen() const { return handle_ >= 0; }
  // The directory `name` inside this one; a link there is refused, not followed.
  DirectoryHandle OpenChild(const std::string& name, Result& status) const;
  // Makes the directory `name` with `mode` (narrowed by the process's mode mask).
  Result MakeChild(const std::string& name, unsigned mode) const;
  EntryKind KindOf(const std::string& name) const;
  // Creates the file `name` with `mode`, failing (kExists) when anything, a link
  // included, already stands there.
  NewFile CreateFile(const std::string& name, unsigned mode, Result& status) const;
  // Removes the file or link `name`.
  Result Remove(const std::string& name) const;
  // The bytes this process may still write on the directory's file system (the blocks
  // kept for the superuser count for the superuser only); nothing when the file system
  // tells no sizes.
  std::optional<std::uint64_t> FreeBytes() const;
  // The bytes the regular file `name` takes on the disk (what replacing it gives back);
  // 0 for anything else.
  std::uint64_t StoredBytes(const std::string& name) const;
  // Which file system the directory is on: the same number for two directories on one.
  std::uint64_t VolumeId() const;
  // The longest name one part of a path may have here, and the longest path the system
  // opens by name, its terminator left out; 0 when the file system sets no limit.
  std::size_t LongestName() const;
  std::size_t LongestPath() const;
  // The names in the directory `path` ("/" separated, "" for this one; the last part not
  // followed when it is a link), "." and ".." left out.
  Result ListNames(const std::string& path, std::vector<std::string>& names) const;
  // Gives this directory its permission bits and time of last change.
  Result SetModeAndTime(unsigned mode, const FileTime& modified) const;

 private:
  explicit DirectoryHandle(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// Makes the host directory `path` and its missing parents.
Result MakeDirectoryPath(const std::string& path);
// Whether a directory stands at the host path, links followed.
bool IsHostDirectory(const std::string& path);

// While it lives, files and directories get the modes asked for, not narrowed by the
// mode mask the process was started with.
class FullModes {
 public:
  FullModes();
  ~FullModes();
  FullModes(const FullModes&) = delete;
  FullModes& operator=(const FullModes&) = delete;

 private:
  unsigned previous_;
};

}  // namespace platform
