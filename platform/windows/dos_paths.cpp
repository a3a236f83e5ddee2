// Drive prefixes, case-insensitive names and DOS wildcards for the platform's DOS layer.
#include "platform/windows/dos_paths.h"

#include "bytes/ascii.h"
#include "platform/windows/host_files.h"
#include "platform/windows/utf16.h"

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
  if (const auto value = windows::Environment("DERVANTO_CURRENT_DRIVE")) {
    const char letter = value->empty() ? '\0' : UpperDriveLetter((*value)[0]);
    if (letter != 0 && (value->size() == 1 || (value->size() == 2 && (*value)[1] == ':'))) {
      return letter;
    }
  }
  // As on the PC, the drive the program was started on: that of the current directory.
  wchar_t directory[4] = {};
  const DWORD length = GetCurrentDirectoryW(4, directory);
  if (length >= 2 && directory[1] == L':' && directory[0] < 0x80) {
    const char letter = UpperDriveLetter(static_cast<char>(directory[0]));
    if (letter >= 'C') return letter;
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

bool IsSpecialComponent(std::string_view component) {
  if (component.find(':') != std::string_view::npos) return true;
  if (component.find_first_not_of('.') == std::string_view::npos && component.size() > 2) {
    return true;
  }
  // The device names count with any extension and with spaces before it ("CON .TXT").
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualsIgnoreCase(stem, device)) return true;
  }
  if (stem.size() == 4 &&
      (EqualsIgnoreCase(stem.substr(0, 3), "COM") || EqualsIgnoreCase(stem.substr(0, 3), "LPT"))) {
    return stem[3] >= '1' && stem[3] <= '9';
  }
  return false;
}

std::string FindEntryIgnoreCase(const std::string& host_dir, std::string_view name) {
  const std::string exact = host_dir + "\\" + std::string(name);
  if (windows::AttributesOf(exact)) {
    // The file system itself ignores case: the name as it is stored.
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(windows::Wide(exact).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::string(name);
    FindClose(search);
    return windows::Narrow(found.cFileName);
  }
  // A directory that tells case apart (set so on purpose): the smallest match.
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(windows::Wide(host_dir + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::string found;
  do {
    const std::string candidate = windows::Narrow(entry.cFileName);
    if (candidate == "." || candidate == "..") continue;
    if (EqualsIgnoreCase(candidate, name) && (found.empty() || candidate < found))
      found = candidate;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}

}  // namespace platform::dos_paths
