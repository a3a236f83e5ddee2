// Drive prefixes, case-insensitive names and DOS wildcards for the platform's DOS layer.
#include "platform/posix/dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cstdlib>

#include "bytes/ascii.h"

namespace platform::dos_paths {

namespace {

// Classic two-pointer glob match with backtracking on the last "*".
bool GlobMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || bytes::AsciiLower(pattern[p]) == bytes::AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

char UpperDriveLetter(char c) {
  const char upper = bytes::AsciiUpper(c);
  return upper >= 'A' && upper <= 'Z' ? upper : '\0';
}

char CurrentDriveLetter() {
  const char* value = std::getenv("DERVANTO_CURRENT_DRIVE");
  if (value != nullptr) {
    char letter = UpperDriveLetter(value[0]);
    if (letter != 0 && (value[1] == '\0' || (value[1] == ':' && value[2] == '\0'))) return letter;
  }
  return 'C';
}

bool SplitDrive(std::string_view dos_path, char& letter, std::string_view& rest) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    letter = UpperDriveLetter(dos_path[0]);
    rest = dos_path.substr(2);
    return letter != 0;
  }
  letter = CurrentDriveLetter();
  rest = dos_path;
  return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (bytes::AsciiLower(a[i]) != bytes::AsciiLower(b[i])) return false;
  return true;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

bool NamesNullDevice(std::string_view dos_path) {
  std::size_t cut = dos_path.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
  return EqualsIgnoreCase(last, "NUL");
}

std::string FindEntryIgnoreCase(const std::string& host_dir, std::string_view name) {
  std::string exact = host_dir + "/" + std::string(name);
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) return {};
  // Several names may differ only in case; take the smallest for a stable answer.
  std::string found;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (EqualsIgnoreCase(candidate, name) && (found.empty() || candidate < found))
      found = candidate;
  }
  ::closedir(dir);
  return found;
}

}  // namespace platform::dos_paths
