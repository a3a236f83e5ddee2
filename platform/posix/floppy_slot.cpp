// Slot inspection and the change line of image slots.
#include "platform/floppy_slot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "platform/dos.h"

namespace platform::floppy {
namespace {

// The medium each floppy unit saw last; empty before the first look (the drive's change
// line is set when the program starts) and after the drive was found empty.
std::array<std::optional<MediumId>, 2> g_last_medium;

// True when no write permission bit is set: the write-protect tab of an image.
bool ModeIsWriteProtected(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

SlotInfo InspectPath(const std::string& host_path) {
  SlotInfo info;
  info.path = host_path;
  if (host_path.empty()) return info;
  struct statx st {};
  // Links are followed: a dangling link is an empty drive like a missing path.
  if (statx(AT_FDCWD, host_path.c_str(), 0,
            STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BTIME, &st) != 0) {
    info.state = SlotState::kEmpty;
    return info;
  }
  info.medium.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  info.medium.inode = st.stx_ino;
  if (st.stx_mask & STATX_BTIME) {
    info.medium.birth_sec = st.stx_btime.tv_sec;
    info.medium.birth_nsec = st.stx_btime.tv_nsec;
  }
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

SlotInfo InspectUnit(int unit) {
  if (unit != 0 && unit != 1) return SlotInfo{};
  const char letter = static_cast<char>('A' + unit);
  if (KindOfDrive(letter) != DriveKind::kFloppySlot) return SlotInfo{};
  return InspectPath(DriveHostPath(letter));
}

bool TakeImageChange(int unit, const MediumId& medium) {
  if (unit != 0 && unit != 1) return false;
  auto& last = g_last_medium[static_cast<std::size_t>(unit)];
  if (last && *last == medium) return false;
  last = medium;
  return true;
}

void ForgetMedium(int unit) {
  if (unit == 0 || unit == 1) g_last_medium[static_cast<std::size_t>(unit)].reset();
}

void ResetChangeLines() {
  for (auto& last : g_last_medium) last.reset();
}

}  // namespace platform::floppy
