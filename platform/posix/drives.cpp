// The drive table: DOS drive letters over host directories and floppy slots, and the
// resolution of DOS paths to host paths that never leave a drive's root.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/dos_paths.h"

namespace platform {

namespace {

using dos_paths::UpperDriveLetter;

// The configured host path of a letter, empty when the variable is unset or empty.
std::string ConfiguredPath(char letter) {
  std::string name = "DERVANTO_DRIVE_";
  name += letter;
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::string(value) : std::string();
}

std::string CurrentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  return buffer.data();
}

bool IsDirectory(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// realpath(3) as a string; empty when the path cannot be resolved.
std::string RealPath(const std::string& host_path) {
  char* real = ::realpath(host_path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  std::free(real);
  return out;
}

bool InsideRoot(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The DOS components after the drive prefix, with "." dropped and ".." stopping at the
// root. False for a component that holds a NUL byte (no host name can).
bool NormalisedComponents(std::string_view rest, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (part.find('\0') != std::string_view::npos) return false;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

DriveKind KindOfDrive(char letter) {
  char upper = UpperDriveLetter(letter);
  if (upper == 0) return DriveKind::kAbsent;
  std::string configured = ConfiguredPath(upper);
  // A and B are floppy slots: mapped as soon as they are set, diskette inserted or not.
  if (upper == 'A' || upper == 'B')
    return configured.empty() ? DriveKind::kAbsent : DriveKind::kFloppySlot;
  std::string host = DriveHostPath(upper);
  return (!host.empty() && IsDirectory(host)) ? DriveKind::kDirectory : DriveKind::kAbsent;
}

std::string DriveHostPath(char letter) {
  char upper = UpperDriveLetter(letter);
  if (upper == 0) return {};
  std::string configured = ConfiguredPath(upper);
  if (configured.empty() && upper == 'C') return CurrentDirectory();
  return configured;
}

int CurrentDriveNumber() { return dos_paths::CurrentDriveLetter() - 'A' + 1; }

bool ResolvePath(std::string_view dos_path, std::string& host_path) {
  char letter = 0;
  std::string_view rest;
  if (!dos_paths::SplitDrive(dos_path, letter, rest) ||
      KindOfDrive(letter) != DriveKind::kDirectory) {
    errno = ENOENT;
    return false;
  }
  if (dos_paths::NamesNullDevice(dos_path)) {
    host_path = "/dev/null";
    return true;
  }
  const std::string root = RealPath(DriveHostPath(letter));
  std::vector<std::string> components;
  if (root.empty() || !NormalisedComponents(rest, components)) {
    errno = ENOENT;
    return false;
  }
  // Walk down from the real root: each existing component takes the name found on disk and
  // is resolved to its real location, which must stay under the root; from the first
  // missing component on, the names are used as given.
  std::string current = root;
  bool existing = true;
  for (const std::string& component : components) {
    if (existing) {
      std::string found = dos_paths::FindEntryIgnoreCase(current, component);
      if (!found.empty()) {
        std::string real = RealPath(JoinHost(current, found));
        // A dangling link would be followed on creation to wherever it points: refused.
        if (real.empty() || !InsideRoot(real, root)) {
          errno = ENOENT;
          return false;
        }
        current = real;
        continue;
      }
      existing = false;
    }
    current = JoinHost(current, component);
  }
  host_path = current;
  return true;
}

}  // namespace platform
