// Helpers shared by the drive table, the DOS services and the process starter: drive
// prefixes, ASCII case-insensitive names and DOS wildcards. Private to platform/.
#pragma once

#include <string>
#include <string_view>

namespace platform::dos_paths {

// 'A' to 'Z' for a letter of either case, 0 otherwise.
char UpperDriveLetter(char c);
// The current drive's letter, upper case (DERVANTO_CURRENT_DRIVE, default C). Each backend
// provides it: where the setting is read, and the drive without it, are the system's.
char CurrentDriveLetter();
// The drive letter a DERVANTO_CURRENT_DRIVE value names ("d" or "D:"), upper case; 0 when
// the value is no drive.
char DriveLetterSetting(std::string_view value);

// Splits "X:rest" into the upper-case letter and rest; a path without a drive prefix is
// on the current drive. False when the prefix is not a letter and a colon.
bool SplitDrive(std::string_view dos_path, char& letter, std::string_view& rest);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// DOS wildcard match of one name, ASCII case-insensitive: "*" any run, "?" one character.
// A pattern ending in ".*" also matches the name without an extension, so "*.*" matches
// every name, with or without a dot.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// Whether the path is on a floppy letter's drive. Such a path is never resolved to a host
// path: diskettes are reached through the BIOS disk service and the FAT12 module, not as
// host directories.
bool OnFloppySlot(std::string_view dos_path);

// Splits a wildcard path into its directory part (with its trailing backslash or drive
// prefix, empty for none) and the pattern, its last component. "X:" alone and a trailing
// backslash leave an empty pattern: nothing matches.
void SplitWildcardPath(std::string_view dos_wildcard_path, std::string& directory,
                       std::string_view& pattern);

// Whether the last component of the path names the null device (NUL, any case).
bool NamesNullDevice(std::string_view dos_path);

// The name of an entry of host_dir that equals name case-insensitively (the exact name
// when it exists), or empty when there is none. Each backend provides it over its own
// directory listing.
std::string FindEntryIgnoreCase(const std::string& host_dir, std::string_view name);
// One step of that search over a directory's entries: keeps candidate in found when it
// equals name case-insensitively and is smaller than what found holds. Several names may
// differ only in case; the smallest gives a stable answer. "." and ".." are passed over.
void KeepSmallestMatch(std::string& found, std::string_view candidate, std::string_view name);

}  // namespace platform::dos_paths
