// Directory handles on directory descriptors: openat with O_NOFOLLOW for the directories
// on the way, O_EXCL | O_NOFOLLOW for the files, so that a link is never followed.
#include "platform/directory_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/error_status.h"

namespace platform {
namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// The status of a call that returned `result`: its error when it failed.
Result Checked(long result) { return result < 0 ? ResultOfError(errno) : Result{}; }

// Marks the handle as closed (-1) before closing, so a second call does nothing. The error of
// close is dropped here; a caller that needs it uses NewFile::Close first.
void CloseHandle(std::intptr_t& handle) {
  if (handle >= 0) (void)::close(Fd(std::exchange(handle, -1)));
}

}  // namespace

NewFile::~NewFile() { CloseHandle(handle_); }

NewFile::NewFile(NewFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  // Without this test, a move onto itself would close the descriptor and leave -1.
  if (this != &other) {
    CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

// Makes a single write call, which may take fewer bytes than given and still succeed: the caller
// goes on from `written` until all is out.
Result NewFile::Write(std::span<const std::uint8_t> bytes, std::size_t& written) {
  written = 0;
  const ssize_t put = ::write(Fd(handle_), bytes.data(), bytes.size());
  if (put < 0) return ResultOfError(errno);
  written = static_cast<std::size_t>(put);
  return {};
}

Result NewFile::Seek(std::int64_t offset) {
  // Compared before it is passed on, since Checked takes a long: where that has 32 bits, a large
  // valid offset could be cut to a negative number.
  return Checked(::lseek(Fd(handle_), offset, SEEK_SET) < 0 ? -1 : 0);
}

Result NewFile::Resize(std::int64_t size) { return Checked(::ftruncate(Fd(handle_), size)); }

Result NewFile::SetModified(const FileTime& modified) {
  // The first entry is the access time, left as it is. A later write would move the modification
  // time again, so this belongs after the last one.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {modified.seconds, modified.nanoseconds}};
  return Checked(::futimens(Fd(handle_), times));
}

Result NewFile::Close() {
  if (handle_ < 0) return {};
  // The handle is given up even when close fails: Linux has released the number by then, and a
  // second close could hit a file opened since.
  return Checked(::close(Fd(std::exchange(handle_, -1))));
}

DirectoryHandle::~DirectoryHandle() { CloseHandle(handle_); }

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  if (this != &other) {
    CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

// Unlike OpenChild, this follows links in the path. After a failure the handle holds -1 and
// `status` the reason.
DirectoryHandle DirectoryHandle::Open(const std::string& host_path, Result& status) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  status = Checked(fd);
  return DirectoryHandle(fd);
}

// O_NOFOLLOW covers only the last part of a path, so `name` must be a single component: in "a/b" a
// link at a would be followed.
DirectoryHandle DirectoryHandle::OpenChild(const std::string& name, Result& status) const {
  const int fd =
      ::openat(Fd(handle_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  status = Checked(fd);
  return DirectoryHandle(fd);
}

Result DirectoryHandle::MakeChild(const std::string& name, unsigned mode) const {
  return Checked(::mkdirat(Fd(handle_), name.c_str(), static_cast<mode_t>(mode)));
}

// Looks at the entry itself, not at a link's target. Any failure, a refused access included, also
// reads as kNone.
EntryKind DirectoryHandle::KindOf(const std::string& name) const {
  struct stat info {};
  if (::fstatat(Fd(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::kNone;
  }
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return S_ISLNK(info.st_mode) ? EntryKind::kLink : EntryKind::kOther;
}

NewFile DirectoryHandle::CreateFile(const std::string& name, unsigned mode, Result& status) const {
  // With O_EXCL an existing name fails, even a dangling link, so nothing already there is opened
  // or cut short.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::openat(Fd(handle_), name.c_str(), kFlags, static_cast<mode_t>(mode));
  status = Checked(fd);
  return NewFile(fd);
}

Result DirectoryHandle::Remove(const std::string& name) const {
  return Checked(::unlinkat(Fd(handle_), name.c_str(), 0));
}

std::optional<std::uint64_t> DirectoryHandle::FreeBytes() const {
  struct statvfs volume {};
  // Some virtual file systems report zero blocks in total; that means unknown, not full.
  if (::fstatvfs(Fd(handle_), &volume) != 0 || volume.f_blocks == 0) return std::nullopt;
  // Root may use the reserved blocks too: with 1000 free, 800 of them available to others, and
  // 4096-byte fragments, root gets 4096000 bytes and others 3276800.
  const std::uint64_t blocks = ::geteuid() == 0 ? volume.f_bfree : volume.f_bavail;
  return blocks * volume.f_frsize;
}

std::uint64_t DirectoryHandle::StoredBytes(const std::string& name) const {
  struct stat info {};
  if (::fstatat(Fd(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  // st_blocks counts units of 512 bytes whatever the file system's block size: 8 of them are 4096
  // bytes, even for a file of one byte.
  return S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_blocks) * 512 : 0;
}

std::uint64_t DirectoryHandle::VolumeId() const {
  struct stat info {};
  // A directory open here can always be looked at; 0 stands for "unknown" otherwise.
  return ::fstat(Fd(handle_), &info) == 0 ? static_cast<std::uint64_t>(info.st_dev) : 0;
}

std::size_t DirectoryHandle::LongestName() const {
  const long longest = ::fpathconf(Fd(handle_), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : 0;
}

std::size_t DirectoryHandle::LongestPath() const {
  const long longest = ::fpathconf(Fd(handle_), _PC_PATH_MAX);
  // The system's limit counts the terminating null: 4096 gives 4095 characters.
  return longest > 1 ? static_cast<std::size_t>(longest) - 1 : 0;
}

Result DirectoryHandle::ListNames(const std::string& path, std::vector<std::string>& names) const {
  // Even the directory itself is opened anew, as ".": closedir closes the descriptor it was given,
  // and handle_ must stay open.
  const int fd = ::openat(Fd(handle_), path.empty() ? "." : path.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ResultOfError(errno);
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    const Result failed = ResultOfError(errno);
    ::close(fd);
    return failed;
  }
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared first and read before closedir can change it.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const Result read = ResultOfError(errno);
  ::closedir(listing);
  return read;
}

Result DirectoryHandle::SetModeAndTime(unsigned mode, const FileTime& modified) const {
  if (::fchmod(Fd(handle_), static_cast<mode_t>(mode)) != 0) return ResultOfError(errno);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {modified.seconds, modified.nanoseconds}};
  return Checked(::futimens(Fd(handle_), times));
}

Result MakeDirectoryPath(const std::string& path) {
  // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b". Without a
  // further slash the prefix is the whole path and the loop ends.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      return ResultOfError(errno);
    }
    if (slash == std::string::npos) return {};
  }
}

bool IsHostDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The umask belongs to the whole process, so files made by other threads meanwhile get their full
// modes too.
FullModes::FullModes() : previous_(::umask(0)) {}

FullModes::~FullModes() { ::umask(static_cast<mode_t>(previous_)); }

}  // namespace platform
