// The DOS file and directory services on DOS paths: attributes, wildcard search, making
// and removing directories, deleting files, and unique temporary names.
#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/windows/dos_paths.h"
#include "platform/windows/error_status.h"
#include "platform/windows/host_files.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

bool ResolveOnDirectoryDrive(std::string_view dos_path, std::string& host) {
  if (dos_paths::OnFloppySlot(dos_path)) return false;
  return ResolvePath(dos_path, host);
}

// The null device is never deleted through these services, whatever name led to it.
bool IsDevice(const std::string& host_path) {
  return dos_paths::EqualsIgnoreCase(host_path, "NUL") || host_path.rfind("\\\\.\\", 0) == 0;
}

bool IsHostDirectory(const std::string& path) { return windows::IsDirectoryPath(path); }

}  // namespace

bool FileAttributes(std::string_view dos_path) {
  std::string host;
  if (dos_path.empty() || !ResolveOnDirectoryDrive(dos_path, host)) return false;
  return windows::AttributesOf(host).has_value();
}

bool FindFirst(std::string_view dos_wildcard_path) {
  if (dos_wildcard_path.empty()) return false;
  // The directory part is resolved through the drive table; the last component is the
  // pattern.
  std::string directory;
  std::string_view pattern;
  dos_paths::SplitWildcardPath(dos_wildcard_path, directory, pattern);
  std::string host_dir;
  if (pattern.empty() || pattern == "." || pattern == ".." ||
      !ResolveOnDirectoryDrive(directory, host_dir)) {
    return false;
  }
  // Every name is matched here by the DOS rules, not by the system's own wildcards
  // (which also match the short names Windows makes up).
  WIN32_FIND_DATAW entry{};
  const std::wstring all = windows::Wide(host_dir + (host_dir.back() == '\\' ? "*" : "\\*"));
  const HANDLE search = FindFirstFileW(all.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    const std::string name = windows::Narrow(entry.cFileName);
    if (name == "." || name == "..") continue;
    found = dos_paths::MatchesWildcard(pattern, name);
  } while (!found && FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}

bool MakeDirectory(std::string_view dos_path, Result* failure) {
  std::string host;
  if (dos_path.empty() || !ResolveOnDirectoryDrive(dos_path, host)) {
    if (failure != nullptr) *failure = windows::ResultOfCode(ENOENT);
    return false;
  }
  // The work directory (~TMPnnnn) inherits the permissions of where it is made, as
  // every directory on Windows does: its parent decides who may enter it.
  if (CreateDirectoryW(windows::Wide(host).c_str(), nullptr)) return true;
  if (failure != nullptr) *failure = windows::LastWindowsError();
  return false;
}

void RemoveDirectory(std::string_view dos_path) {
  std::string host;
  if (dos_path.empty() || !ResolveOnDirectoryDrive(dos_path, host)) return;
  (void)RemoveDirectoryW(windows::Wide(host).c_str());
}

void DeleteFile(std::string_view dos_path) {
  std::string host;
  if (dos_path.empty() || !ResolveOnDirectoryDrive(dos_path, host) || IsDevice(host)) return;
  (void)DeleteFileW(windows::Wide(host).c_str());
}

std::string TemporaryName(std::string_view prefix) {
  // Where: TMP (a host directory, or a DOS path on a directory drive), then the current
  // drive's root, then the current directory.
  std::vector<std::string> places;
  if (const auto tmp = windows::Environment("TMP"); tmp && !tmp->empty()) {
    std::string host;
    if (!ResolvePath(*tmp, host)) host = windows::IsAbsoluteHostPath(*tmp) ? *tmp : std::string();
    if (!host.empty() && IsHostDirectory(host)) places.push_back(host);
  }
  std::string root;
  if (ResolvePath(std::string(1, dos_paths::CurrentDriveLetter()) + ":\\", root) &&
      IsHostDirectory(root))
    places.push_back(root);
  places.emplace_back(".");
  places.push_back(HostTemporaryDirectory());

  // The name is the prefix and a decimal number, 8 characters at most.
  const std::string stem(prefix.substr(0, 7));
  unsigned limit = 1;
  for (std::size_t digits = stem.size(); digits < 8; ++digits) limit *= 10;
  if (limit > 100000000u) limit = 100000000u;
  const unsigned start = static_cast<unsigned>(GetCurrentProcessId()) % limit;

  for (const std::string& place : places) {
    for (unsigned i = 0; i < limit; ++i) {
      const std::string path = place + (place.back() == '\\' || place.back() == '/' ? "" : "\\") +
                               stem + std::to_string((start + i) % limit);
      const windows::UniqueHandle made =
          windows::OpenHostFile(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
      if (made.IsOpen()) return path;
      const DWORD error = GetLastError();
      // This place is unusable: try the next.
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  return {};
}

void DeleteHostFile(const std::string& host_path) {
  if (host_path.empty() || IsDevice(host_path)) return;
  (void)DeleteFileW(windows::Wide(host_path).c_str());
}

std::string HostTemporaryDirectory() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::string path = length > 0 && length <= MAX_PATH
                         ? windows::Narrow(std::wstring_view(buffer, length))
                         : std::string();
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return !path.empty() && IsHostDirectory(path) ? path : std::string(".");
}

bool MakeHostDirectory(const std::string& host_path, Result* failure) {
  if (host_path.empty()) {
    if (failure != nullptr) *failure = windows::ResultOfCode(ENOENT, host_path);
    return false;
  }
  if (CreateDirectoryW(windows::Wide(host_path).c_str(), nullptr)) return true;
  if (failure != nullptr) {
    *failure = windows::LastWindowsError();
    failure->message = host_path;
  }
  return false;
}

bool RemoveHostDirectory(const std::string& host_path) {
  if (host_path.empty()) return true;
  const std::wstring wide = windows::Wide(host_path);
  return RemoveDirectoryW(wide.c_str()) ||
         GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform
