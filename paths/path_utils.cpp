// Path utilities on DOS path texts: parent, join, depth, existence, directory contents,
// locating a file, whether a drive responds, and making a directory with its parents.
#include "paths/path_utils.h"

#include <cstdint>

#include "bytes/ascii.h"
#include "platform/disk_service.h"
#include "platform/dos.h"

namespace paths {

namespace {

bool HasDrivePrefix(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

}  // namespace

std::string ParentDir(std::string path) {
  if (path.empty()) return {};
  std::string result;
  std::string rest = path;
  if (HasDrivePrefix(path)) {
    std::size_t prefix = (path.size() >= 3 && path[2] == '\\') ? 3 : 2;
    result = path.substr(0, prefix);
    rest = path.substr(prefix);
  }
  std::size_t pos = rest.rfind('\\');
  // A backslash at the very start or the very end of the rest does not count.
  if (pos != std::string::npos && pos >= 1 && pos + 1 < rest.size()) result += rest.substr(0, pos);
  return result;
}

std::string JoinPath(std::string directory, std::string name) {
  if (directory.empty()) return name;
  if (name.empty()) return directory;
  if (HasDrivePrefix(name)) name.erase(0, 2);
  std::size_t cut = name.find_last_of("\\/");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  char last = directory.back();
  if (last == '\\' || last == ':') return directory + name;
  return directory + "\\" + name;
}

int PathDepth(std::string path) {
  int count = 0;
  std::string previous;
  do {
    previous = path;
    path = ParentDir(previous);
    ++count;
  } while (!path.empty() && path != previous);
  return count - 1;
}

int PathExists(std::string path) {
  if (path.empty()) return 1;
  if (path.size() == 2 && path[1] == ':') return DriveResponds(path) == 1 ? 1 : 0;
  return platform::FileAttributes(path) ? 1 : 0;
}

int AnyMatch(std::string directory, std::string pattern) {
  return platform::FindFirst(JoinPath(directory, pattern)) ? 1 : 0;
}

std::string FindFile(std::string directory, std::string name) {
  std::string full = JoinPath(directory, name);
  if (DriveResponds(full) != 0 && platform::FileAttributes(full)) return full;
  return {};
}

int DriveResponds(std::string path) {
  if (path.empty()) return 0;
  const char c = bytes::AsciiLower(path[0]);
  int unit;
  if (c == 'a' || c == 'b')
    unit = c - 'a';
  else if (c >= 'c' && c <= 'z')
    unit = 0x80 + (c - 'c');
  else
    return -1;
  for (int attempt = 0; attempt < 3; ++attempt)
    if (platform::DiskLastStatus(unit) == platform::disk_status::kOk) return 1;
  return 0;
}

int MakePath(std::string path, platform::Result* failure) {
  if (path.empty()) return 1;
  if (HasDrivePrefix(path) && DriveResponds(path) != 1) return 0;
  std::string parent = ParentDir(path);
  // A parent equal to the path itself (a drive's root that the attribute query does not
  // report) would recurse for ever: it is simply missing. The parent's own result is not
  // needed: whether it exists afterwards is what counts.
  if (PathExists(parent) == 0 && parent != path) (void)MakePath(parent, failure);
  if (PathExists(parent) == 0) return 0;
  return platform::MakeDirectory(path, failure) ? 1 : 0;
}

}  // namespace paths
