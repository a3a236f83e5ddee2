// The path joins of a temporary directory, the same on Linux and on Windows: both take
// '/' between the names, so only the creation and removal of files differ by system.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace testsupport {

namespace fs = std::filesystem;

std::string TempDir::operator/(std::string_view relative) const {
  std::string out = path_;
  out += "/";
  out += relative;
  return out;
}

std::string TempDir::MakeDir(std::string_view relative) const {
  std::string target = *this / relative;
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) ADD_FAILURE() << "mkdir " << target << ": " << ec.message();
  return target;
}

}  // namespace testsupport
