// The DOS path helpers this backend provides: the current drive, the names Windows treats
// apart, and the case-insensitive search over a host directory.
#include "platform/windows/dos_paths.h"

#include "platform/windows/host_files.h"
#include "platform/windows/utf16.h"

namespace platform::dos_paths {

char CurrentDriveLetter() {
  if (const auto value = windows::Environment("DERVANTO_CURRENT_DRIVE")) {
    if (const char letter = DriveLetterSetting(*value)) return letter;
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
    KeepSmallestMatch(found, windows::Narrow(entry.cFileName), name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}

}  // namespace platform::dos_paths
