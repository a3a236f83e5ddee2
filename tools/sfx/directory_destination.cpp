// Extraction into a host directory. Every entry is checked first (entry_checks.h); the
// stub then writes it itself, relative to open directory descriptors: directories on the
// way are opened with O_NOFOLLOW, so that no link already in the destination can carry a
// file elsewhere, and files are created with O_EXCL | O_NOFOLLOW, so that nothing is
// written through an existing link. Four system calls per small file: create, write, set
// the time, close. Names are matched whatever their letter case (case_matched_names.h).
#include "tools/sfx/directory_destination.h"

#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "payload/entry_checks.h"
#include "tools/sfx/case_matched_names.h"
#include "tools/sfx/interruption.h"

namespace sfx {
namespace {

// Directory descriptors kept open for the entries that follow; past this many they are
// closed and opened again as needed.
constexpr std::size_t kMaxOpenDirectories = 256;

// EFBIG: the file is larger than the file system takes one.
bool IsFullError(int error_number) {
  return error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
}

// Makes `path` and its missing parents; 0 or the error number.
int MakeDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) return 0;
  }
}

// What will be created for one entry.
struct Target {
  std::string name;  // relative to the destination, "/" separated; empty: nothing
  bool directory = false;
};

// Checks the entry's stored name, type and size against `rules`; a payload status, with
// the reason for a refusal.
int PlanEntry(struct archive_entry* entry, const payload::DestinationRules& rules, Target& target,
              std::string& reason) {
  // Stored names are UTF-8 (pax) or plain bytes (ustar): take them as stored.
  const char* raw = archive_entry_pathname_utf8(entry);
  if (raw == nullptr) raw = archive_entry_pathname(entry);
  std::vector<std::string_view> parts;
  if (const int status = payload::CheckEntry(entry, raw, rules, parts, reason);
      status != payload::kExitOk) {
    return status;
  }
  target = Target{};
  target.directory = archive_entry_filetype(entry) == AE_IFDIR;
  if (parts.empty()) return payload::kExitOk;  // "./": the destination itself
  if (rules.flat) {
    // Flat extraction: directories are not made, files keep their last component.
    if (!target.directory) target.name = std::string(parts.back());
    return payload::kExitOk;
  }
  for (std::string_view part : parts) {
    if (!target.name.empty()) target.name += '/';
    target.name += part;
  }
  return payload::kExitOk;
}

std::string_view Parent(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

std::string Leaf(std::string_view name) {
  const auto slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

class DirectoryExtractor {
 public:
  DirectoryExtractor(payload::ArchiveSource& source, std::string directory,
                     const ExtractSettings& settings)
      : source_(source), directory_(std::move(directory)), settings_(settings) {}
  ~DirectoryExtractor();

  int Run(std::string& error);

 private:
  // A directory whose mode and time are set once its contents are written.
  struct Finish {
    std::string name;
    mode_t mode;
    struct timespec modified;
  };

  std::string Shown(std::string_view name) const {
    return directory_ + "/" + payload::EscapedName(name);
  }
  // The descriptor of the directory `name` (relative, "" for the destination), made when
  // missing; -1 with the status in `status` and the reason in `error`.
  int OpenDirectory(std::string_view name, int& status, std::string& error);
  // Opens (makes when missing) the directory `leaf` in `parent`, called `name`, and keeps
  // its descriptor; -1 as OpenDirectory.
  int OpenChild(int parent, std::string_view name, const std::string& leaf, int& status,
                std::string& error);
  // kExitOk when the destination has room for the entry's declared size (beside what a
  // file `leaf` in `parent` it replaces takes); kExitFull with the reason otherwise.
  int CheckRoom(int parent, const std::string& leaf, struct archive_entry* entry,
                const std::string& name, std::string& error) const;
  int ExtractDirectory(struct archive_entry* entry, const std::string& name, std::string& error);
  int ExtractFile(struct archive_entry* entry, const std::string& name, std::string& error);
  // Writes the current entry's data into `fd`; a payload status.
  int CopyData(int fd, struct archive_entry* entry, const std::string& name, std::string& error);
  // Removes the file being written after a failure.
  void RemovePartial(int parent, const std::string& leaf, int& fd);
  int Interrupted(const std::string& name, int signal_number, std::string& error);
  int SystemFailure(const std::string& name, const char* doing, int error_number,
                    std::string& error) const;
  void CloseDirectories();

  payload::ArchiveSource& source_;
  std::string directory_;
  ExtractSettings settings_;
  int root_ = -1;
  std::unordered_map<std::string, int> open_directories_;
  std::vector<Finish> finishes_;
};

DirectoryExtractor::~DirectoryExtractor() {
  CloseDirectories();
  if (root_ >= 0) close(root_);
}

void DirectoryExtractor::CloseDirectories() {
  for (const auto& [name, fd] : open_directories_) close(fd);
  open_directories_.clear();
}

int DirectoryExtractor::SystemFailure(const std::string& name, const char* doing, int error_number,
                                      std::string& error) const {
  if (IsFullError(error_number)) {
    error = Shown(name) + ": the destination is full (" + std::strerror(error_number) + ")";
    return payload::kExitFull;
  }
  error = Shown(name) + ": cannot " + doing + ": " + std::strerror(error_number);
  return payload::kExitWriteFailed;
}

int DirectoryExtractor::Interrupted(const std::string& name, int signal_number,
                                    std::string& error) {
  error = (name.empty() ? directory_ : Shown(name)) + ": interrupted by signal " +
          std::to_string(signal_number) + " (" + sigabbrev_np(signal_number) + ")";
  return InterruptedStatus(signal_number);
}

int DirectoryExtractor::OpenDirectory(std::string_view name, int& status, std::string& error) {
  // The nearest directory on the way that is open already (the destination at worst),
  // then each one after it in turn: a loop, whatever the depth.
  int fd = root_;
  std::size_t opened = 0;  // the length of the name of the directory in `fd`
  for (std::string_view at = name; !at.empty(); at = Parent(at)) {
    if (const auto found = open_directories_.find(std::string(at));
        found != open_directories_.end()) {
      fd = found->second;
      opened = at.size();
      break;
    }
  }
  while (opened < name.size()) {
    const std::size_t start = opened == 0 ? 0 : opened + 1;
    const std::size_t end = std::min(name.find('/', start), name.size());
    fd = OpenChild(fd, name.substr(0, end), std::string(name.substr(start, end - start)), status,
                   error);
    if (fd < 0) return -1;
    opened = end;
  }
  return fd;
}

int DirectoryExtractor::OpenChild(int parent, std::string_view name, const std::string& leaf,
                                  int& status, std::string& error) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(parent, leaf.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    if (mkdirat(parent, leaf.c_str(), 0755) != 0 && errno != EEXIST) {
      status = SystemFailure(std::string(name), "create the directory", errno, error);
      return -1;
    }
    fd = openat(parent, leaf.c_str(), kFlags);
  }
  if (fd < 0) {
    const int error_number = errno;
    struct stat info {};
    if (fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      error = Shown(name) + ": refused: a file would be written through this symbolic link";
      status = payload::kExitRefused;
    } else {
      status = SystemFailure(std::string(name), "open the directory", error_number, error);
    }
    return -1;
  }
  // The callers use a parent's descriptor only before they open the next directory.
  if (open_directories_.size() >= kMaxOpenDirectories) CloseDirectories();
  open_directories_.emplace(std::string(name), fd);
  return fd;
}

void DirectoryExtractor::RemovePartial(int parent, const std::string& leaf, int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
  unlinkat(parent, leaf.c_str(), 0);
}

int DirectoryExtractor::ExtractDirectory(struct archive_entry* entry, const std::string& name,
                                         std::string& error) {
  int status = payload::kExitOk;
  const int parent = OpenDirectory(Parent(name), status, error);
  if (parent < 0) return status;
  const std::string leaf = Leaf(name);
  struct stat info {};
  if (fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)) {
    if (!settings_.overwrite) {
      std::fprintf(stderr, "%s: exists, not overwritten (use -o to replace it)\n",
                   Shown(name).c_str());
      return payload::kExitOk;
    }
    if (unlinkat(parent, leaf.c_str(), 0) != 0) {
      return SystemFailure(name, "replace", errno, error);
    }
  }
  if (OpenDirectory(name, status, error) < 0) return status;
  finishes_.push_back({name,
                       static_cast<mode_t>(archive_entry_perm(entry) & 0777),
                       {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}});
  return payload::kExitOk;
}

int DirectoryExtractor::CheckRoom(int parent, const std::string& leaf, struct archive_entry* entry,
                                  const std::string& name, std::string& error) const {
  if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) <= 0) return payload::kExitOk;
  const auto size = static_cast<std::uint64_t>(archive_entry_size(entry));
  struct stat existing {};
  const bool exists = fstatat(parent, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !settings_.overwrite) return payload::kExitOk;  // kept, not written
  struct statvfs volume {};
  // A file system that tells no sizes is left to say "full" itself.
  if (fstatvfs(parent, &volume) != 0 || volume.f_blocks == 0) return payload::kExitOk;
  // The blocks kept for the superuser are room for the superuser only.
  const std::uint64_t blocks = geteuid() == 0 ? volume.f_bfree : volume.f_bavail;
  std::uint64_t room = blocks * volume.f_frsize;
  // A file it replaces gives its blocks back.
  if (exists && S_ISREG(existing.st_mode)) room += std::uint64_t(existing.st_blocks) * 512;
  if (size <= room) return payload::kExitOk;
  error = Shown(name) + ": the destination is full: the file is " + std::to_string(size) +
          " bytes, the destination has room for " + std::to_string(room) +
          "; nothing of it was written";
  return payload::kExitFull;
}

int DirectoryExtractor::CopyData(int fd, struct archive_entry* entry, const std::string& name,
                                 std::string& error) {
  struct archive* a = source_.Get();
  la_int64_t position = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      const int status = source_.DescribeReadFailure("unreadable data", error);
      error = Shown(name) + ": " + error;
      return status;
    }
    if (offset != position) {
      // A sparse entry: its holes are gaps between blocks.
      if (lseek(fd, offset, SEEK_SET) < 0) return SystemFailure(name, "write", errno, error);
      position = offset;
    }
    const char* bytes = static_cast<const char*>(block);
    while (size > 0) {
      const ssize_t written = write(fd, bytes, size);
      if (const int signal_number = PendingInterruption()) {
        return Interrupted(name, signal_number, error);
      }
      if (written < 0) {
        if (errno == EINTR) continue;
        return SystemFailure(name, "write", errno, error);
      }
      bytes += written;
      size -= static_cast<std::size_t>(written);
      position += written;
    }
    if (const int signal_number = PendingInterruption()) {
      return Interrupted(name, signal_number, error);
    }
  }
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > position &&
      ftruncate(fd, archive_entry_size(entry)) != 0) {
    return SystemFailure(name, "write", errno, error);
  }
  return payload::kExitOk;
}

int DirectoryExtractor::ExtractFile(struct archive_entry* entry, const std::string& name,
                                    std::string& error) {
  int status = payload::kExitOk;
  const int parent = OpenDirectory(Parent(name), status, error);
  if (parent < 0) return status;
  const std::string leaf = Leaf(name);
  status = CheckRoom(parent, leaf, entry, name, error);
  if (status != payload::kExitOk) return status;
  // Permissions only: no set-user-ID, set-group-ID or sticky bits from an archive.
  const mode_t mode = static_cast<mode_t>(archive_entry_perm(entry) & 0777);
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(parent, leaf.c_str(), kFlags, mode);
  if (fd < 0 && errno == EEXIST) {
    if (!settings_.overwrite) {
      std::fprintf(stderr, "%s: exists, not overwritten (use -o to replace it)\n",
                   Shown(name).c_str());
      return payload::kExitOk;
    }
    // A file or a link in its place is replaced, never followed.
    struct stat info {};
    if (fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
      error = Shown(name) + ": cannot write: a directory stands in its place";
      return payload::kExitWriteFailed;
    }
    if (unlinkat(parent, leaf.c_str(), 0) != 0 && errno != ENOENT) {
      return SystemFailure(name, "replace", errno, error);
    }
    fd = openat(parent, leaf.c_str(), kFlags, mode);
  }
  if (fd < 0) return SystemFailure(name, "create", errno, error);
  std::printf("  extracting: %s\n", payload::EscapedName(name).c_str());
  status = CopyData(fd, entry, name, error);
  if (status == payload::kExitOk) {
    const struct timespec times[2] = {
        {0, UTIME_OMIT}, {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
    if (futimens(fd, times) != 0) {
      std::fprintf(stderr, "%s: cannot set its time: %s\n", Shown(name).c_str(),
                   std::strerror(errno));
    }
    const int closed = close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR) status = SystemFailure(name, "write", errno, error);
  }
  if (status != payload::kExitOk) {
    RemovePartial(parent, leaf, fd);
    if (status == payload::kExitFull || status == payload::kExitWriteFailed || status > 128) {
      error += "; the partial file was removed";
    }
  }
  return status;
}

int DirectoryExtractor::Run(std::string& error) {
  if (const int made = MakeDirectories(directory_); made != 0) {
    error = directory_ + ": cannot create the destination: " + std::strerror(made);
    return IsFullError(made) ? payload::kExitFull : payload::kExitWriteFailed;
  }
  root_ = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_ < 0) {
    error = directory_ + (errno == ENOTDIR ? ": the destination is not a directory"
                                           : ": cannot enter the destination: " +
                                                 std::string(std::strerror(errno)));
    return payload::kExitWriteFailed;
  }
  // Names are held to what the destination's file system takes (a path the system can
  // open by name, parts it can store), checked before anything of the entry is made.
  const long longest_part = fpathconf(root_, _PC_NAME_MAX);
  const long longest_path = fpathconf(root_, _PC_PATH_MAX);
  const payload::DestinationRules rules = payload::FolderRules(
      directory_, settings_.restore_directories,
      longest_part > 0 ? static_cast<std::size_t>(longest_part) : 0,
      longest_path > 1 ? static_cast<std::size_t>(longest_path) - 1 : 0);  // less the terminator
  // Modes are the archive's own, not narrowed by the caller's umask.
  const mode_t previous_mask = umask(0);
  CaseMatchedNames names(root_);
  struct archive* a = source_.Get();
  int status = payload::kExitOk;
  for (;;) {
    if (const int signal_number = PendingInterruption()) {
      status = Interrupted("", signal_number, error);
      break;
    }
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      status = source_.DescribeReadFailure("unreadable data", error);
      error = directory_ + ": " + error;
      break;
    }
    Target target;
    std::string reason;
    status = PlanEntry(entry, rules, target, reason);
    if (status != payload::kExitOk) {
      error = directory_ +
              (status == payload::kExitFull ? ": the destination is full: " : ": refused entry ") +
              reason;
      break;
    }
    if (target.name.empty()) continue;  // nothing to create; its data is skipped
    target.name = names.Stored(target.name);
    status = target.directory ? ExtractDirectory(entry, target.name, error)
                              : ExtractFile(entry, target.name, error);
    if (status != payload::kExitOk) break;
  }
  if (status == payload::kExitOk) {
    // Directories get their final modes and times now, after their contents; the
    // deepest first.
    for (auto it = finishes_.rbegin(); it != finishes_.rend(); ++it) {
      const int fd = OpenDirectory(it->name, status, error);
      if (fd < 0) break;
      const struct timespec times[2] = {{0, UTIME_OMIT}, it->modified};
      if (fchmod(fd, it->mode) != 0 || futimens(fd, times) != 0) {
        std::fprintf(stderr, "%s: cannot set its mode or time: %s\n", Shown(it->name).c_str(),
                     std::strerror(errno));
      }
    }
  }
  umask(previous_mask);
  return status;
}

}  // namespace

int ExtractToDirectory(payload::ArchiveSource& source, const std::string& directory,
                       const ExtractSettings& settings, std::string& error) {
  DirectoryExtractor extractor(source, directory, settings);
  return extractor.Run(error);
}

}  // namespace sfx
