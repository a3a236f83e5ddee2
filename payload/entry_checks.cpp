// Entry checks shared by the directory and the floppy destinations and by the builder's
// checks of a payload.
#include "payload/entry_checks.h"

#include <archive_entry.h>

#include <algorithm>

#include "bytes/ascii.h"
#include "fat12/fat12.h"
#include "payload/payload_format.h"
#include "termcodec/shown_text.h"

namespace payload {

namespace {

// What an empty 1.44 Mb diskette holds for files: its sectors without the boot sector,
// the two FATs of 9 sectors and the root directory of 224 entries (fat12.h).
constexpr std::uint64_t kDisketteDataBytes =
    std::uint64_t{fat12::kSectors - 1 - 2 * 9 - 224 * 32 / fat12::kSectorBytes} *
    fat12::kSectorBytes;

// A name in a message: whole up to this many bytes, else its start and its end.
constexpr std::size_t kLongestShown = 160;

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The name escaped and quoted; a very long one keeps its first and last bytes, cut
// between characters, with "..." between them.
std::string Quoted(std::string_view name) {
  if (name.size() <= kLongestShown) return "\"" + EscapedName(name) + "\"";
  std::size_t head = kLongestShown / 2;
  while (head > 0 && IsContinuation(name[head])) --head;
  std::size_t tail = name.size() - kLongestShown / 3;
  while (tail < name.size() && IsContinuation(name[tail])) ++tail;
  return "\"" + EscapedName(name.substr(0, head)) + "..." + EscapedName(name.substr(tail)) +
         "\" (" + std::to_string(name.size()) + " bytes)";
}

// The bytes of `parts[0, count)` joined by one separator.
std::size_t JoinedLength(const std::vector<std::string_view>& parts, std::size_t count) {
  std::size_t length = count > 0 ? count - 1 : 0;
  for (std::size_t i = 0; i < count; ++i) length += parts[i].size();
  return length;
}

// The prefix (its separator included) and `length` more bytes; without them, the prefix
// less its separator.
std::size_t AfterPrefix(std::size_t prefix, std::size_t length) {
  if (length == 0) return prefix > 0 ? prefix - 1 : 0;
  return prefix + length;
}

const char* ShortNames(std::string_view part) {
  return fat12::IsValidShortName(part) ? nullptr : "is not a valid 8.3 name";
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return bytes::AsciiUpper(x) == bytes::AsciiUpper(y);
         });
}

// Whether Windows takes `part` for a device: the name before its first dot, trailing
// spaces dropped, is CON, PRN, AUX, NUL, the console's CONIN$ and CONOUT$, or COM or LPT
// with a digit from 1 to 9 or a superscript 1, 2 or 3 (U+00B9, U+00B2, U+00B3, in UTF-8),
// in any letter case.
bool IsWindowsDevice(std::string_view part) {
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (SameIgnoringCase(base, device)) return true;
  if (base.size() < 4 ||
      !(SameIgnoringCase(base.substr(0, 3), "COM") || SameIgnoringCase(base.substr(0, 3), "LPT")))
    return false;
  const std::string_view number = base.substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

// The length of `path` once its empty parts are dropped and its parts joined by one
// separator.
std::size_t PartsLength(std::string_view path, std::string_view separators) {
  std::size_t length = 0;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of(separators, start), path.size());
    if (end > start) length += (length > 0 ? 1 : 0) + (end - start);
    start = end + 1;
  }
  return length;
}

}  // namespace

std::string EscapedName(std::string_view name) { return termcodec::ShownText(name); }

const char* WindowsNamePart(std::string_view part) {
  if (part == "." || part == "..") return nullptr;
  if (part.find(':') != std::string_view::npos)
    return "holds \":\", which Windows reads as a drive or a stream, not as a name";
  if (part.find_first_of("<>\"|?*") != std::string_view::npos)
    return "holds one of < > \" | ? *, which Windows does not take in a name";
  if (part.back() == '.' || part.back() == ' ')
    return "ends in a dot or a space, which Windows drops from a name";
  if (IsWindowsDevice(part)) return "is a device name on Windows";
  return nullptr;
}

DestinationRules FolderRules(std::string_view directory, bool restore_directories,
                             std::size_t longest_part, std::size_t longest_path, NameRules names) {
  DestinationRules rules;
  if (names == NameRules::kWindows) {
    rules.separators = "/\\";
    rules.part_rule = WindowsNamePart;
  }
  rules.flat = !restore_directories;
  rules.prefix = directory.size() + 1;
  rules.longest_part = longest_part;
  rules.longest_name = longest_path;
  rules.largest_file = kLargestDosFile;
  return rules;
}

DestinationRules DisketteRules(std::string_view subdirectory) {
  DestinationRules rules;
  rules.separators = "/\\";
  rules.part_rule = ShortNames;
  const std::size_t below = PartsLength(subdirectory, rules.separators);
  rules.prefix = below == 0 ? 0 : below + 1;
  rules.longest_directories = kDisketteLongestDirectories;
  rules.largest_file = kDisketteDataBytes;
  return rules;
}

int CheckEntry(struct archive_entry* entry, const char* raw_name, const DestinationRules& rules,
               std::vector<std::string_view>& parts, std::string& reason) {
  parts.clear();
  if (raw_name == nullptr || *raw_name == '\0') {
    reason = "an entry has no usable name";
    return kExitRefused;
  }
  const std::string_view name(raw_name);
  const std::string quoted = Quoted(name);
  if (std::any_of(name.begin(), name.end(), IsControl)) {
    reason = quoted + " holds control characters";
    return kExitRefused;
  }
  if (archive_entry_hardlink(entry) != nullptr) {
    reason = quoted + " is a hard link";
    return kExitRefused;
  }
  const auto type = archive_entry_filetype(entry);
  if (type == AE_IFLNK) {
    reason = quoted + " is a symbolic link";
    return kExitRefused;
  }
  if (type != AE_IFREG && type != AE_IFDIR) {
    reason = quoted + " is not a regular file or a directory";
    return kExitRefused;
  }
  const std::string_view separators = rules.separators;
  if (separators.find(name.front()) != std::string_view::npos) {
    reason = quoted + " has an absolute name";
    return kExitRefused;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of(separators, start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      reason = quoted + " leaves the destination";
      return kExitRefused;
    }
    if (!part.empty() && part != ".") {
      if (rules.part_rule != nullptr) {
        if (const char* complaint = rules.part_rule(part)) {
          reason = quoted + ": " + Quoted(part) + " " + complaint;
          return kExitRefused;
        }
      }
      parts.push_back(part);
    }
    start = end + 1;
  }
  const bool directory = type == AE_IFDIR;
  if (parts.empty() && !directory) {
    reason = quoted + " is a file without a name";
    return kExitRefused;
  }
  // What the destination makes of the name: nothing of a directory's and only a file's
  // last part when it is flat.
  const std::size_t first = rules.flat && !parts.empty() ? parts.size() - 1 : 0;
  const std::size_t made = rules.flat && directory ? 0 : parts.size();
  for (std::size_t i = first; i < made; ++i) {
    if (rules.longest_part != 0 && parts[i].size() > rules.longest_part) {
      reason = quoted + ": " + Quoted(parts[i]) + " is longer than the destination allows (" +
               std::to_string(parts[i].size()) + " bytes, at most " +
               std::to_string(rules.longest_part) + ")";
      return kExitRefused;
    }
  }
  const std::vector<std::string_view> used(parts.begin() + static_cast<std::ptrdiff_t>(first),
                                           parts.begin() + static_cast<std::ptrdiff_t>(made));
  const std::size_t directories = directory ? used.size() : used.empty() ? 0 : used.size() - 1;
  const std::size_t directories_length = AfterPrefix(rules.prefix, JoinedLength(used, directories));
  if (rules.longest_directories != 0 && directories_length > rules.longest_directories) {
    reason = quoted + " is deeper than the destination allows: its directories take " +
             std::to_string(directories_length) + " characters there, at most " +
             std::to_string(rules.longest_directories);
    return kExitRefused;
  }
  const std::size_t name_length = AfterPrefix(rules.prefix, JoinedLength(used, used.size()));
  if (rules.longest_name != 0 && name_length > rules.longest_name) {
    reason = quoted + " is longer than the destination allows: its path there takes " +
             std::to_string(name_length) + " bytes, at most " + std::to_string(rules.longest_name);
    return kExitRefused;
  }
  if (!directory && rules.largest_file != 0 && archive_entry_size_is_set(entry) &&
      (archive_entry_size(entry) < 0 ||
       static_cast<std::uint64_t>(archive_entry_size(entry)) > rules.largest_file)) {
    reason = quoted +
             " is larger than the destination holds: " + std::to_string(archive_entry_size(entry)) +
             " bytes, at most " + std::to_string(rules.largest_file);
    return kExitFull;
  }
  return kExitOk;
}

}  // namespace payload
