// Writing below a directory without following links: the payload stub opens each
// directory of a destination relative to its parent and creates each file relative to
// its directory, so that no symbolic link already in the destination carries a file
// elsewhere, and nothing is written through one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/io_status.h"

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
  IoStatus Write(std::span<const std::uint8_t> bytes, std::size_t& written);
  // Moves the write position to `offset` (the gap of a sparse file).
  IoStatus Seek(std::int64_t offset);
  // Makes the file `size` bytes long.
  IoStatus Resize(std::int64_t size);
  IoStatus SetModified(const FileTime& modified);
  // Closes now; a failure here can be the last write's.
  IoStatus Close();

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
  static DirectoryHandle Open(const std::string& host_path, IoStatus& status);

  bool IsOpen() const { return handle_ >= 0; }
  // The directory `name` inside this one; a link there is refused, not followed.
  DirectoryHandle OpenChild(const std::string& name, IoStatus& status) const;
  // Makes the directory `name` with `mode` (narrowed by the process's mode mask).
  IoStatus MakeChild(const std::string& name, unsigned mode) const;
  EntryKind KindOf(const std::string& name) const;
  // Creates the file `name` with `mode`, failing (kExists) when anything, a link
  // included, already stands there.
  NewFile CreateFile(const std::string& name, unsigned mode, IoStatus& status) const;
  // Removes the file or link `name`.
  IoStatus Remove(const std::string& name) const;
  // Gives this directory its permission bits and time of last change.
  IoStatus SetModeAndTime(unsigned mode, const FileTime& modified) const;

 private:
  explicit DirectoryHandle(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

// Makes the host directory `path` and its missing parents.
IoStatus MakeDirectoryPath(const std::string& path);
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
