// Feeds arbitrary diskette images to the FAT12 volume model: the input is the start of the
// image, zeros fill it up to 1.44 Mb. An image is opened or refused with a reason; an
// opened one answers its free space within the diskette's size, lists every directory
// it can reach and reads every file it lists, a file read whole at its recorded size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fat12/fat12.h"

namespace {

// A damaged image may link a directory into itself: the walk stops at a fixed depth and
// after a fixed number of listings.
constexpr int kMaxDepth = 8;
constexpr int kMaxListings = 64;

void Walk(const fat12::Volume& volume, const std::string& directory, int depth, int& listings) {
  if (depth > kMaxDepth || ++listings > kMaxListings) return;
  std::vector<fat12::DirectoryEntry> entries;
  if (const platform::Result listed = volume.List(directory, entries); !listed.Ok()) {
    if (listed.message.empty()) std::abort();
    return;
  }
  for (const fat12::DirectoryEntry& entry : entries) {
    const std::string path = directory.empty() ? entry.name : directory + "/" + entry.name;
    if (entry.directory) {
      Walk(volume, path, depth + 1, listings);
      continue;
    }
    std::vector<std::uint8_t> data;
    if (const platform::Result read = volume.ReadFile(path, data); read.Ok()) {
      if (data.size() != entry.size) std::abort();
    } else if (read.message.empty()) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > fat12::kImageBytes) return 0;
  std::vector<std::uint8_t> image(fat12::kImageBytes, 0);
  std::copy(data, data + size, image.begin());
  platform::Result failure;
  const auto volume = fat12::Volume::FromImage(std::move(image), false, failure);
  if (!volume) {
    if (failure.message.empty()) std::abort();
    return 0;
  }
  if (volume->FreeClusters() > fat12::kSectors || volume->FreeBytes() > fat12::kImageBytes) {
    std::abort();
  }
  static_cast<void>(volume->Label());
  int listings = 0;
  Walk(*volume, "", 0, listings);
  return 0;
}
