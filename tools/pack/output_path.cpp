/*
 * Refuses an output path that cannot be written as a file or that would overwrite something the
 * build reads. CheckOutputFile tests the folder first, then the path itself, and compares it with
 * the inputs only if it already exists.
 */
#include "tools/pack/output_path.h"

#include <filesystem>

namespace pack {

namespace fs = std::filesystem;

namespace {

// The folder an output goes into, for messages: "." for a bare name.
fs::path FolderOf(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

bool FolderExists(const fs::path& path, std::string& error) {
  std::error_code ec;
  const fs::path folder = FolderOf(path);
  // A failed query also counts as missing, since the error_code overload returns false instead of
  // throwing.
  if (!fs::exists(folder, ec)) {
    error = folder.string() + ": does not exist";
    return false;
  }
  if (!fs::is_directory(folder, ec)) {
    error = folder.string() + ": not a directory";
    return false;
  }
  return true;
}

}  // namespace

bool CheckOutputFile(const std::string& output, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& input_trees, std::string& error) {
  std::error_code ec;
  if (!FolderExists(output, error)) return false;
  const fs::file_status status = fs::status(output, ec);
  if (fs::is_directory(status)) {
    error = output + ": is a directory, not a file name for the program to write";
    return false;
  }
  // A file that does not exist yet cannot be one of the inputs, so the comparisons and the walk
  // through the trees are skipped.
  if (!fs::exists(status)) return true;
  for (const std::string& input : inputs) {
    // Identity is compared, not spelling, so ./a.bin and a hard link to a.bin are both recognised.
    if (fs::equivalent(output, input, ec)) {
      error = output + ": is " + input + ", an input of the build; choose another output";
      return false;
    }
  }
  for (const std::string& tree : input_trees) {
    for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec) && fs::equivalent(output, it->path(), ec)) {
        error = output + ": is " + it->path().string() +
                ", a file packed by the build; choose another output";
        return false;
      }
    }
  }
  return true;
}

}  // namespace pack
