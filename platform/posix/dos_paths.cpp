// The DOS path helpers this backend provides: the current drive from the environment, and
// the case-insensitive search over a host directory.
#include "platform/posix/dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cstdlib>

namespace platform::dos_paths {

char CurrentDriveLetter() {
  if (const char* value = std::getenv("DERVANTO_CURRENT_DRIVE")) {
    if (const char letter = DriveLetterSetting(value)) return letter;
  }
  return 'C';
}

std::string FindEntryIgnoreCase(const std::string& host_dir, std::string_view name) {
  std::string exact = host_dir + "/" + std::string(name);
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (dirent* entry = ::readdir(dir)) KeepSmallestMatch(found, entry->d_name, name);
  ::closedir(dir);
  return found;
}

}  // namespace platform::dos_paths
