// Slot inspection and the change line of image slots.
#include "platform/floppy_slot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "fat12/fat12.h"
#include "platform/dos.h"
#include "platform/posix/unique_fd.h"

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
  const UniqueFd file(open(slot.path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return std::nullopt;
  const int fd = file.get();
  Contents contents;
  struct stat st {};
  std::vector<char> bytes;
  bool whole = fstat(fd, &st) == 0;
  if (whole) {
    contents.size = st.st_size;
    bytes.resize(static_cast<std::size_t>(std::min<off_t>(st.st_size, fat12::kImageBytes)));
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t got =
          pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        whole = false;
        break;
      }
      have += static_cast<std::size_t>(got);
    }
  }
  if (!whole) return std::nullopt;
  contents.hash = std::hash<std::string_view>{}(std::string_view(bytes.data(), bytes.size()));
  return contents;
}

// True when no write permission bit is set: the write-protect tab of an image.
bool ModeIsWriteProtected(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

constexpr unsigned kMediumFields = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BTIME;

MediumId MediumOf(const struct statx& st) {
  MediumId medium;
  medium.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  medium.inode = st.stx_ino;
  if (st.stx_mask & STATX_BTIME) {
    medium.birth_sec = st.stx_btime.tv_sec;
    medium.birth_nsec = st.stx_btime.tv_nsec;
  }
  medium.write_bits = st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
  return medium;
}

}  // namespace

SlotInfo InspectPath(const std::string& host_path) {
  SlotInfo info;
  info.path = host_path;
  if (host_path.empty()) return info;
  struct statx st {};
  // Links are followed: a dangling link is an empty drive like a missing path.
  if (statx(AT_FDCWD, host_path.c_str(), 0, kMediumFields, &st) != 0) {
    info.state = SlotState::kEmpty;
    return info;
  }
  info.medium = MediumOf(st);
  info.size = static_cast<std::int64_t>(st.stx_size);
  if (S_ISREG(st.stx_mode)) {
    info.state = SlotState::kImage;
    info.write_protected =
        ModeIsWriteProtected(st.stx_mode) || access(host_path.c_str(), W_OK) != 0;
  } else if (S_ISBLK(st.stx_mode)) {
    info.state = SlotState::kDevice;
  } else {
    info.state = SlotState::kUnusable;
  }
  return info;
}

bool MediumOfDescriptor(int fd, MediumId& medium) {
  struct statx st {};
  if (statx(fd, "", AT_EMPTY_PATH, kMediumFields, &st) != 0) return false;
  medium = MediumOf(st);
  return true;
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
    if (slot.state != SlotState::kDevice) ForgetMedium(unit);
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
