// Entry checks shared by the directory and the floppy destinations.
#include "tools/sfx/entry_checks.h"

#include <archive_entry.h>

#include <algorithm>

namespace sfx {

// The views in `parts` point into `raw_name`, so they last only as long as it does. True with
// empty `parts`, as for "./", means the destination itself; after a refusal `parts` may still hold
// the components before the bad one.
bool CheckEntry(struct archive_entry* entry, const char* raw_name, std::string_view separators,
                NamePartRule part_rule, std::vector<std::string_view>& parts,
                std::string& reason) {
  parts.clear();
  if (raw_name == nullptr || *raw_name == '\0') {
    reason = "an entry has no usable name";
    return false;
  }
  const std::string_view name(raw_name);
  const std::string quoted = "\"" + std::string(name) + "\"";
  // Tested before the type, because a hard link's entry can carry the type of a regular file.
  if (archive_entry_hardlink(entry) != nullptr) {
    reason = quoted + " is a hard link";
    return false;
  }
  const auto type = archive_entry_filetype(entry);
  if (type == AE_IFLNK) {
    reason = quoted + " is a symbolic link";
    return false;
  }
  if (type != AE_IFREG && type != AE_IFDIR) {
    reason = quoted + " is not a regular file or a directory";
    return false;
  }
  if (separators.find(name.front()) != std::string_view::npos) {
    reason = quoted + " has an absolute name";
    return false;
  }
  std::size_t start = 0;
  // With "/" as separator, "a//b/" yields "a", "b" and two skipped empty parts. `end` is capped at
  // the name's size, so after the last part `start` passes it and the loop ends.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of(separators, start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      reason = quoted + " leaves the destination";
      return false;
    }
    if (!part.empty() && part != ".") {
      if (part_rule != nullptr) {
        if (const char* complaint = part_rule(part)) {
          reason = quoted + ": \"" + std::string(part) + "\" " + complaint;
          return false;
        }
      }
      parts.push_back(part);
    }
    start = end + 1;
  }
  return true;
}

}  // namespace sfx
