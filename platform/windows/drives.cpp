// The drive table on Windows: DOS drive letters over host directories and floppy slots,
// and the resolution of DOS paths to host paths that never leave a drive's root.
//
// DERVANTO_DRIVE_<letter> maps a letter as on POSIX. Without it, C: to Z: are the
// system's own drives of those letters, as a Windows user knows them; A: and B: are
// floppy slots only when set (an image file or a folder of images).
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/windows/dos_paths.h"
#include "platform/windows/host_files.h"

namespace platform {

namespace {

using dos_paths::UpperDriveLetter;

// The configured host path of a letter, empty when the variable is unset or empty.
std::string ConfiguredPath(char letter) {
  std::string name = "DERVANTO_DRIVE_";
  name += letter;
  return windows::Environment(name).value_or(std::string());
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Windows paths ignore case.
bool InsideRoot(const std::string& path, const std::string& root) {
  const std::string p = Lower(path), r = Lower(root);
  if (!r.empty() && r.back() == '\\') return p.compare(0, r.size(), r) == 0 || p + "\\" == r;
  return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '\\');
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// The DOS components after the drive prefix, with "." dropped and ".." stopping at the
// root. False for a component that holds a NUL byte (no host name can) or that Windows
// would take for a device or a stream.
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
      if (dos_paths::IsSpecialComponent(part)) return false;
      out.emplace_back(part);
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

DriveKind KindOfDrive(char letter) {
  const char upper = UpperDriveLetter(letter);
  if (upper == 0) return DriveKind::kAbsent;
  // A and B are floppy slots: mapped as soon as they are set, diskette inserted or not.
  if (upper == 'A' || upper == 'B') {
    return ConfiguredPath(upper).empty() ? DriveKind::kAbsent : DriveKind::kFloppySlot;
  }
  const std::string host = DriveHostPath(upper);
  return !host.empty() && windows::IsDirectoryPath(host) ? DriveKind::kDirectory
                                                         : DriveKind::kAbsent;
}

std::string DriveHostPath(char letter) {
  const char upper = UpperDriveLetter(letter);
  if (upper == 0) return {};
  std::string configured = ConfiguredPath(upper);
  if (!configured.empty() || upper == 'A' || upper == 'B')
    return windows::BackslashPath(configured);
  // The system's own drive of that letter, when there is one.
  if ((GetLogicalDrives() & (1u << (upper - 'A'))) == 0) return {};
  return std::string(1, upper) + ":\\";
}

int CurrentDriveNumber() { return dos_paths::CurrentDriveLetter() - 'A' + 1; }

bool ResolvePath(std::string_view dos_path, std::string& host_path) {
  char letter = 0;
  std::string_view rest;
  if (!dos_paths::SplitDrive(dos_path, letter, rest) ||
      KindOfDrive(letter) != DriveKind::kDirectory) {
    return false;
  }
  if (dos_paths::NamesNullDevice(dos_path)) {
    host_path = "NUL";
    return true;
  }
  const std::string root = windows::FinalPath(DriveHostPath(letter));
  std::vector<std::string> components;
  if (root.empty() || !NormalisedComponents(rest, components)) return false;
  // Walk down from the real root: each existing component takes the name found on disk and
  // is resolved to its real location (links and junctions followed), which must stay
  // under the root; from the first missing component on, the names are used as given.
  std::string current = root;
  bool existing = true;
  for (const std::string& component : components) {
    if (existing) {
      const std::string found = dos_paths::FindEntryIgnoreCase(current, component);
      if (!found.empty()) {
        const std::string real = windows::FinalPath(JoinHost(current, found));
        // A dangling link would be followed on creation to wherever it points: refused.
        if (real.empty() || !InsideRoot(real, root)) return false;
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
