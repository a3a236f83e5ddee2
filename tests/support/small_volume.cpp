/*
 * Mounts a size-limited tmpfs on a new directory and detaches it on destruction.
 */
#include "tests/support/small_volume.h"

#include <sys/mount.h>
#include <sys/stat.h>

namespace testsupport {

SmallVolume::SmallVolume(const TempDir& dir, const char* size) : path_(dir / "volume") {
  const std::string options = std::string("size=") + size;
  mounted_ = mkdir(path_.c_str(), 0755) == 0 &&
             mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallVolume::~SmallVolume() {
  // MNT_DETACH lets the unmount go through while files there are still open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace testsupport
