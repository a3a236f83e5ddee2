// A folder as a floppy slot: the person at the drive puts a new blank diskette in at every
// request. Each one is a new empty image file in the folder; the drive table then names it
// (through the environment, so that the format command and the payloads see the same
// diskette), and the folder is remembered for the next request.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/floppy_slot.h"

namespace platform::floppy {
namespace {

constexpr int kMostNames = 1000;

struct FolderSlot {
  std::string folder;  // the folder the slot was set to
  std::string image;   // the image put in last, which the drive table now names
};
std::array<FolderSlot, 2> g_slots;

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The characters of a disk's name that make a portable file name; others become '_'.
std::string FileStem(std::string_view name) {
  std::string stem;
  for (const char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    stem += plain ? c : '_';
  }
  return stem.empty() ? std::string("DISK") : stem;
}

}  // namespace

bool InsertNewDiskette(int unit, std::string_view name) {
  if (unit != 0 && unit != 1) return false;
  const char letter = static_cast<char>('A' + unit);
  FolderSlot& slot = g_slots[static_cast<std::size_t>(unit)];
  const std::string configured = DriveHostPath(letter);
  // The slot names the image put in last: the folder is the one it came from. Any other
  // setting is the user's own, a folder or not.
  std::string folder = !slot.image.empty() && configured == slot.image ? slot.folder : configured;
  if (!IsDirectory(folder)) return false;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();

  const std::string stem = folder + (folder == "/" ? "" : "/") + FileStem(name);
  std::string image;
  for (int n = 1; n <= kMostNames && image.empty(); ++n) {
    const std::string candidate = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".img";
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      image = candidate;
    } else if (errno != EEXIST) {
      return false;
    }
  }
  if (image.empty()) return false;

  const std::string variable = std::string("DERVANTO_DRIVE_") + letter;
  if (::setenv(variable.c_str(), image.c_str(), 1) != 0) {
    ::unlink(image.c_str());
    return false;
  }
  // A blank diskette taken out unused leaves nothing behind.
  struct stat st {};
  if (!slot.image.empty() && slot.image == configured && ::stat(slot.image.c_str(), &st) == 0 &&
      S_ISREG(st.st_mode) && st.st_size == 0) {
    ::unlink(slot.image.c_str());
  }
  slot.folder = folder;
  slot.image = image;
  // Inserting a diskette sets the drive's change line.
  ForgetMedium(unit);
  return true;
}

}  // namespace platform::floppy
