// Slot inspection and the change line of image slots on Windows. An image is known by
// its volume's serial number, its file index and its creation time; the read-only
// attribute is the write-protect tab, and changing it counts as taking the diskette out.
#include "platform/floppy_slot.h"

#include <io.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "fat12/fat12.h"
#include "platform/dos.h"
#include "platform/windows/host_files.h"
#include "platform/windows/medium.h"

namespace platform::floppy {
namespace {

// What an image held when its unit took it: its size and a hash of its bytes.
struct Contents {
  std::int64_t size = 0;
  std::size_t hash = 0;
  bool operator==(const Contents&) const = default;
};

// The medium each floppy unit saw last, and its contents then; empty before the first
// look (the drive's change line is set when the program starts) and after the drive was
// found empty.
struct UnitMedium {
  std::optional<MediumId> medium;
  std::optional<Contents> inserted;
};
std::array<UnitMedium, 2> g_units;

// The image's contents now; empty when it cannot be read whole. A slot file larger than
// a diskette is hashed over the diskette's bytes, its size telling the rest apart.
std::optional<Contents> ReadContents(const SlotInfo& slot) {
  const windows::UniqueHandle file =
      windows::OpenHostFile(slot.path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!file.IsOpen()) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return std::nullopt;
  Contents contents;
  contents.size = size.QuadPart;
  std::vector<char> bytes(
      static_cast<std::size_t>(std::min<std::int64_t>(size.QuadPart, fat12::kImageBytes)));
  if (!bytes.empty() && !windows::ReadAt(file.get(), 0, bytes.data(), bytes.size())) {
    return std::nullopt;
  }
  contents.hash = std::hash<std::string_view>{}(std::string_view(bytes.data(), bytes.size()));
  return contents;
}

}  // namespace

SlotInfo InspectPath(const std::string& host_path) {
  SlotInfo info;
  info.path = host_path;
  if (host_path.empty()) return info;
  // Links are followed: a dangling link is an empty drive like a missing path.
  const windows::UniqueHandle file = windows::OpenHostFile(
      host_path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!file.IsOpen() || !windows::MediumOfHandle(file.get(), info.medium)) {
    info.state = SlotState::kEmpty;
    return info;
  }
  BY_HANDLE_FILE_INFORMATION attributes{};
  (void)GetFileInformationByHandle(file.get(), &attributes);
  info.size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow);
  // A drive of the system itself ("\\.\A:") is no image; Windows programs reach floppy
  // drives through images here.
  if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      host_path.rfind("\\\\.\\", 0) == 0 || GetFileType(file.get()) != FILE_TYPE_DISK) {
    info.state = SlotState::kUnusable;
    return info;
  }
  info.state = SlotState::kImage;
  // The tab, or a file this user may not write (its permissions say so).
  info.write_protected = info.medium.write_bits == 0;
  if (!info.write_protected) {
    const windows::UniqueHandle writer =
        windows::OpenHostFile(host_path, GENERIC_WRITE, OPEN_EXISTING);
    info.write_protected = !writer.IsOpen() && GetLastError() == ERROR_ACCESS_DENIED;
  }
  return info;
}

bool MediumOfDescriptor(int fd, MediumId& medium) {
  const intptr_t handle = _get_osfhandle(fd);
  return handle != -1 && windows::MediumOfHandle(reinterpret_cast<HANDLE>(handle), medium);
}

SlotInfo InspectUnit(int unit) {
  if (unit != 0 && unit != 1) return SlotInfo{};
  const char letter = static_cast<char>('A' + unit);
  if (KindOfDrive(letter) != DriveKind::kFloppySlot) return SlotInfo{};
  return InspectPath(DriveHostPath(letter));
}

bool TakeImageChange(int unit, const SlotInfo& slot) {
  if (unit != 0 && unit != 1) return false;
  UnitMedium& last = g_units[static_cast<std::size_t>(unit)];
  if (last.medium && *last.medium == slot.medium) return false;
  last.medium = slot.medium;
  last.inserted = ReadContents(slot);
  return true;
}

void RearmUntouchedImage(int unit, const SlotInfo& slot) {
  if (unit != 0 && unit != 1) return;
  UnitMedium& last = g_units[static_cast<std::size_t>(unit)];
  if (slot.state != SlotState::kImage) {
    ForgetMedium(unit);
    return;
  }
  if (!last.medium || *last.medium != slot.medium || !last.inserted) return;
  if (ReadContents(slot) == last.inserted) ForgetMedium(unit);
}

void ForgetMedium(int unit) {
  if (unit == 0 || unit == 1) g_units[static_cast<std::size_t>(unit)] = UnitMedium{};
}

void ResetChangeLines() {
  for (auto& last : g_units) last = UnitMedium{};
}

}  // namespace platform::floppy

namespace platform::windows {
namespace {

// wine reports a file's last change as its creation time (Linux file systems have no
// creation time it reads), so there a write in place would look like another diskette.
// Its file index is the inode, which tells files apart as on POSIX.
bool CreationTimeFollowsWrites() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

}  // namespace

bool MediumOfHandle(HANDLE file, floppy::MediumId& medium) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  medium = floppy::MediumId{};
  medium.device = info.dwVolumeSerialNumber;
  medium.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  // 100-nanosecond units since 1601.
  const std::uint64_t created =
      (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
      info.ftCreationTime.dwLowDateTime;
  if (!CreationTimeFollowsWrites()) {
    medium.birth_sec = static_cast<std::int64_t>(created / 10000000);
    medium.birth_nsec = static_cast<std::uint32_t>(created % 10000000) * 100;
  }
  medium.write_bits = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0 : 1;
  return true;
}

}  // namespace platform::windows
