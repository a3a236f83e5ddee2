// The checks every extraction destination gives an archive entry before it creates
// anything: a name, no links, only regular files and directories, nothing absolute and
// no "..", so that no entry can reach outside the destination; then what the destination
// can hold (the names its system takes, their length and depth, the size of one file).
// The stub's destinations and the builder's checks of a payload call the same code, so
// that a payload the builder passes is one that every destination extracts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct archive_entry;

namespace payload {

// The name as every message and listing of the stub shows it: its C0, DEL and C1 controls
// as \xNN (termcodec::ShownText), so that a name from an archive never reaches the
// terminal raw.
std::string EscapedName(std::string_view name);

// The longest current directory DOS keeps, below the root and without the drive (64 bytes
// with the terminator): a diskette's directories go no deeper.
inline constexpr std::size_t kDisketteLongestDirectories = 63;

// The file name rules of a folder's system. POSIX takes every byte but "/" in a name.
// Windows separates with "\" as well, reads "C:", "\\server" and "\\?\" as places of
// their own and "name:stream" as a stream of "name", keeps the device names (CON, PRN,
// AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9, with any extension) for the devices, drops
// a name's trailing dots and spaces and takes none of < > : " | ? *: a name with any of
// them would land elsewhere than its entry says, or nowhere.
enum class NameRules { kPosix, kWindows };

// The rules of the system this program is built for: what the stub's folders follow.
#if defined(_WIN32)
inline constexpr NameRules kHostNameRules = NameRules::kWindows;
#else
inline constexpr NameRules kHostNameRules = NameRules::kPosix;
#endif

// The complaint about one part of a name that Windows cannot hold as it is ("is a device
// name on Windows", ...), else null. "." and ".." pass: CheckEntry has its own rule for them.
const char* WindowsNamePart(std::string_view part);

// A rule a destination adds for each part of a name: the complaint ("is not a valid 8.3
// name") when the part breaks it, else null.
using NamePartRule = const char* (*)(std::string_view part);

// What a destination can hold. The lengths count bytes; 0 is no limit.
struct DestinationRules {
  std::string_view separators = "/";  // between the parts of a stored name
  NamePartRule part_rule = nullptr;
  bool flat = false;  // only a file's last part is used: directories are not made
  // The destination's own path and its separator, in front of every name made there.
  std::size_t prefix = 0;
  std::size_t longest_part = 0;
  // The directories a name makes (all of a directory's parts, a file's parts but the
  // last), joined by one separator, after the prefix.
  std::size_t longest_directories = 0;
  // The whole name joined by one separator, after the prefix.
  std::size_t longest_name = 0;
  std::uint64_t largest_file = 0;  // a file's declared size
};

// The largest file a DOS directory entry records: no drive the program delivers to takes
// a larger one.
inline constexpr std::uint64_t kLargestDosFile = 0xFFFFFFFF;

// A host folder at `directory` (with -d when `restore_directories`) on a system of `names`:
// no part longer than `longest_part`, no path, the folder's own included, longer than
// `longest_path`, no file larger than kLargestDosFile.
DestinationRules FolderRules(std::string_view directory, bool restore_directories,
                             std::size_t longest_part, std::size_t longest_path, NameRules names);

// A 1.44 Mb diskette, below `subdirectory` ("/" or "\" separated, "" for the root): 8.3
// names, at most 63 characters of directories below the root (the longest current
// directory DOS keeps), no file larger than an empty diskette holds.
DestinationRules DisketteRules(std::string_view subdirectory);

// Checks the entry's kind, its stored name `raw_name` and its declared size against
// `rules`. kExitOk with the name's parts in `parts`, in order, without empty and "."
// parts; otherwise kExitRefused (kExitFull for a file larger than the destination holds)
// with the reason, which quotes the name (escaped, and shortened when very long). Names
// holding control characters are refused, and so is a file whose name has no part.
[[nodiscard]] int CheckEntry(struct archive_entry* entry, const char* raw_name,
                             const DestinationRules& rules, std::vector<std::string_view>& parts,
                             std::string& reason);

}  // namespace payload
