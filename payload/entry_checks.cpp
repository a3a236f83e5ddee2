// Entry checks shared by the directory and the floppy destinations.
#include "payload/entry_checks.h"

#include <archive_entry.h>

#include <algorithm>

#include "termcodec/shown_text.h"

namespace payload {

namespace {

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string EscapedName(std::string_view name) { return termcodec::ShownText(name); }

bool CheckEntry(struct archive_entry* entry, const char* raw_name, std::string_view separators,
                NamePartRule part_rule, std::vector<std::string_view>& parts, std::string& reason) {
  parts.clear();
  if (raw_name == nullptr || *raw_name == '\0') {
    reason = "an entry has no usable name";
    return false;
  }
  const std::string_view name(raw_name);
  const std::string quoted = "\"" + EscapedName(name) + "\"";
  if (std::any_of(name.begin(), name.end(), IsControl)) {
    reason = quoted + " holds control characters";
    return false;
  }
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
          reason = quoted + ": \"" + EscapedName(part) + "\" " + complaint;
          return false;
        }
      }
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty() && type != AE_IFDIR) {
    reason = quoted + " is a file without a name";
    return false;
  }
  return true;
}

}  // namespace payload
