// A small tmpfs of its own inside a test's directory, for the tests of a full disk; it is
// unmounted with the object. Mounting needs privileges the tests may not have: a test
// checks mounted() and skips with that reason.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

class SmallVolume {
 public:
  // `size` as tmpfs takes it: "64k", "256k".
  SmallVolume(const TempDir& dir, const char* size);
  ~SmallVolume();
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace testsupport
