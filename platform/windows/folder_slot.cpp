// A folder as a floppy slot: the person at the drive puts a new blank diskette in at every
// request. Each one is a new empty image file in the folder; the drive table then names it
// (through the environment, so that the format command and the payloads see the same
// diskette), and the folder is remembered for the next request.
#include <array>
#include <string>

#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/floppy_slot.h"
#include "platform/windows/host_files.h"
#include "platform/windows/utf16.h"

namespace platform::floppy {
namespace {

constexpr int kMostNames = 1000;

struct FolderSlot {
  std::string folder;  // the folder the slot was set to
  std::string image;   // the image put in last, which the drive table now names
};
std::array<FolderSlot, 2> g_slots;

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

bool IsEmptyFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(windows::Wide(path).c_str(), GetFileExInfoStandard, &data) &&
         (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && data.nFileSizeHigh == 0 &&
         data.nFileSizeLow == 0;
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
  if (folder.empty() || !windows::IsDirectoryPath(folder)) return false;
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();

  const std::string stem = folder + (folder.back() == '\\' ? "" : "\\") + FileStem(name);
  std::string image;
  for (int n = 1; n <= kMostNames && image.empty(); ++n) {
    const std::string candidate = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".img";
    const windows::UniqueHandle made =
        windows::OpenHostFile(candidate, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (made.IsOpen()) {
      image = candidate;
    } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  if (image.empty()) return false;

  if (!SetEnvironment(std::string("DERVANTO_DRIVE_") + letter, image)) {
    (void)DeleteFileW(windows::Wide(image).c_str());
    return false;
  }
  // A blank diskette taken out unused leaves nothing behind.
  if (!slot.image.empty() && slot.image == configured && IsEmptyFile(slot.image)) {
    (void)DeleteFileW(windows::Wide(slot.image).c_str());
  }
  slot.folder = folder;
  slot.image = image;
  // Inserting a diskette sets the drive's change line.
  ForgetMedium(unit);
  return true;
}

}  // namespace platform::floppy
