// The DOS file and directory services on DOS paths: attributes, wildcard search, making
// and removing directories, deleting files, and unique temporary names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/dos_paths.h"
#include "platform/posix/error_status.h"
#include "platform/posix/unique_fd.h"

namespace platform {

namespace {

bool ResolveOnDirectoryDrive(std::string_view dos_path, std::string& host) {
  if (dos_paths::OnFloppySlot(dos_path)) {
    errno = ENOENT;
    return false;
  }
  return ResolvePath(dos_path, host);
}

// Device files are never deleted through these services, whatever name led to them.
bool IsDevice(const std::string& host_path) {
  struct stat st;
  return ::lstat(host_path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

// Directories named like the work directory (~TMPnnnn) hold the payload programs: only
// the owner may enter them.
bool IsWorkDirectoryName(std::string_view dos_path) {
  std::size_t cut = dos_path.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
  return last.size() >= 4 && dos_paths::EqualsIgnoreCase(last.substr(0, 4), "~TMP");
}

bool IsHostDirectory(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool FileAttributes(std::string_view dos_path) {
  std::string host;
  if (dos_path.empty() || !ResolveOnDirectoryDrive(dos_path, host)) return false;
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

bool FindFirst(std::string_view dos_wildcard_path) {
  if (dos_wildcard_path.empty()) {
    errno = ENOENT;
    return false;
  }
  // The directory part is resolved through the drive table; the last component is the
  // pattern.
  std::string directory;
  std::string_view pattern;
  dos_paths::SplitWildcardPath(dos_wildcard_path, directory, pattern);
  std::string host_dir;
  if (pattern.empty() || pattern == "." || pattern == ".." ||
      !ResolveOnDirectoryDrive(directory, host_dir)) {
    errno = ENOENT;
    return false;
  }
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (dos_paths::MatchesWildcard(pattern, name)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  if (!found) errno = ENOENT;
  return found;
}

bool MakeDirectory(std::string_view dos_path, Result* failure) {
  std::string host;
  bool made = false;
  if (dos_path.empty() || !ResolveOnDirectoryDrive(dos_path, host)) {
    errno = ENOENT;
  } else {
    const mode_t mode = IsWorkDirectoryName(dos_path) ? 0700 : 0755;
    made = ::mkdir(host.c_str(), mode) == 0;
  }
  if (!made && failure != nullptr) *failure = ResultOfError(errno);
  return made;
}

void RemoveDirectory(std::string_view dos_path) {
  std::string host;
  if (dos_path.empty() || !ResolveOnDirectoryDrive(dos_path, host)) return;
  ::rmdir(host.c_str());
}

void DeleteFile(std::string_view dos_path) {
  std::string host;
  if (dos_path.empty() || !ResolveOnDirectoryDrive(dos_path, host) || IsDevice(host)) return;
  ::unlink(host.c_str());
}

std::string TemporaryName(std::string_view prefix) {
  // Where: TMP (a host directory, or a DOS path on a directory drive), then the current
  // drive's root, then the current directory.
  std::vector<std::string> places;
  if (const char* tmp = std::getenv("TMP"); tmp != nullptr && *tmp != '\0') {
    std::string host;
    if (tmp[0] == '/')
      host = tmp;
    else if (!ResolvePath(tmp, host))
      host.clear();
    if (!host.empty() && IsHostDirectory(host)) places.push_back(host);
  }
  std::string root;
  if (ResolvePath(std::string(1, dos_paths::CurrentDriveLetter()) + ":\\", root) &&
      IsHostDirectory(root))
    places.push_back(root);
  places.emplace_back(".");
  places.push_back(HostTemporaryDirectory());

  // The name is the prefix and a decimal number, 8 characters at most.
  std::string stem(prefix.substr(0, 7));
  unsigned limit = 1;
  for (std::size_t digits = stem.size(); digits < 8; ++digits) limit *= 10;
  if (limit > 100000000u) limit = 100000000u;
  const unsigned start = static_cast<unsigned>(::getpid()) % limit;

  for (const std::string& place : places) {
    for (unsigned i = 0; i < limit; ++i) {
      std::string path =
          place + (place.back() == '/' ? "" : "/") + stem + std::to_string((start + i) % limit);
      const UniqueFd made(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (made.IsOpen()) return path;
      if (errno != EEXIST && errno != EINTR) break;  // this place is unusable: try the next
    }
  }
  return {};
}

void DeleteHostFile(const std::string& host_path) {
  if (host_path.empty() || IsDevice(host_path)) return;
  ::unlink(host_path.c_str());
}

std::string HostTemporaryDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] == '/' && IsHostDirectory(tmpdir)) return tmpdir;
  return "/tmp";
}

bool MakeHostDirectory(const std::string& host_path, Result* failure) {
  const bool made = !host_path.empty() && ::mkdir(host_path.c_str(), 0700) == 0;
  if (!made && failure != nullptr)
    *failure = ResultOfError(host_path.empty() ? ENOENT : errno, host_path);
  return made;
}

bool RemoveHostDirectory(const std::string& host_path) {
  if (host_path.empty()) return true;
  struct stat st {};
  return ::rmdir(host_path.c_str()) == 0 || ::lstat(host_path.c_str(), &st) != 0;
}

}  // namespace platform
