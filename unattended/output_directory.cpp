/*
 * Readies the directory for output, making at most its last level, and tells whether a directory
 * already has entries.
 */
#include "unattended/output_directory.h"

#include <filesystem>

#include "platform/io_status.h"

namespace unattended {

namespace fs = std::filesystem;

bool PrepareOutputDirectory(const std::string& directory, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::status(directory, ec);
  if (fs::is_directory(status)) return true;
  if (fs::exists(status)) {
    error = directory + ": not a directory";
    return false;
  }
  const fs::path path = fs::path(directory).lexically_normal();
  // A trailing separator leaves an empty file name, so the parent lies one step further up:
  // "a/out/" and "a/out" both give "a". A bare "out" has no parent path and is looked for in ".".
  const fs::path folder_of =
      path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
  const fs::path folder = folder_of.empty() ? fs::path(".") : folder_of;
  if (!fs::exists(folder, ec)) {
    error = folder.string() + ": does not exist";
    return false;
  }
  if (!fs::is_directory(folder, ec)) {
    error = folder.string() + ": not a directory";
    return false;
  }
  // False without an error code means that the directory has appeared since the first check.
  if (!fs::create_directory(directory, ec)) {
    error = directory +
            ": cannot be created: " + (ec ? platform::SystemErrorText(ec.value()) : "it exists");
    return false;
  }
  return true;
}

bool HoldsEntries(const std::string& directory) {
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  // A directory that cannot be opened also gives false.
  return !ec && it != fs::directory_iterator();
}

}  // namespace unattended
