// What a file tree holds, for comparing two trees in a test: for each entry below the root
// (its path relative to it) "directory", or for a file its mode, its modification time
// and its bytes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace testsupport {

inline std::map<std::string, std::string> TreeOf(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // '/' between the parts on Windows too, as the tests write the names.
    const std::string name = std::filesystem::relative(e.path(), root).generic_string();
    if (e.is_directory()) {
      tree[name] = "directory";
      continue;
    }
    struct stat st {};
    ::stat(e.path().string().c_str(), &st);  // Windows' paths are wide: the narrow form
    tree[name] = std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_mtime) + " " +
                 ReadFile(e.path().string()).value_or("(unreadable)");
  }
  return tree;
}

}  // namespace testsupport
