// The tests' view of a platform::Result: whether it succeeded, with its message kept in
// a string that the expectations print on failure.
#pragma once

#include <memory>
#include <string>

#include "fat12/fat12.h"
#include "platform/fat12_file.h"
#include "platform/io_status.h"

namespace testsupport {

inline bool Succeeded(const platform::Result& result, std::string& error) {
  error = result.message;
  return result.Ok();
}

// The kind of the result, its message kept as above.
inline platform::ResultKind KindOf(const platform::Result& result, std::string& error) {
  error = result.message;
  return result.kind;
}

inline std::unique_ptr<fat12::Volume> OpenVolume(const std::string& host_path, bool writable,
                                                 std::string& error) {
  platform::Result failure;
  auto volume = platform::OpenFat12Volume(host_path, writable, failure);
  error = failure.message;
  return volume;
}

}  // namespace testsupport
