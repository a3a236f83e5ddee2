// Helpers shared by the drive table, the DOS services and the process starter: drive
// prefixes, ASCII case-insensitive names and DOS wildcards. Private to platform/.
#pragma once

#include <string>
#include <string_view>

namespace platform::dos_paths {

// 'A' to 'Z' for a letter of either case, 0 otherwise.
char UpperDriveLetter(char c);
// The current drive's letter, upper case (DERVANTO_CURRENT_DRIVE, default C).
char CurrentDriveLetter();

// Splits "X:rest" into the upper-case letter and rest; a path without a drive prefix is
// on the current drive. False when the prefix is not a letter and a colon.
bool SplitDrive(std::string_view dos_path, char& letter, std::string_view& rest);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// DOS wildcard match of one name, ASCII case-insensitive: "*" any run, "?" one character.
// A pattern ending in ".*" also matches the name without an extension, so "*.*" matches
// every name, with or without a dot.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// Whether the last component of the path names the null device (NUL, any case).
bool NamesNullDevice(std::string_view dos_path);

// Whether Windows would take the DOS path component for something other than a file
// of that name: a device (CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, any extension), an
// alternate data stream (a ':'), or a run of dots beyond "." and "..".
bool IsSpecialComponent(std::string_view component);

// The name of an entry of host_dir that equals name case-insensitively (the exact name
// when it exists), or empty when there is none.
std::string FindEntryIgnoreCase(const std::string& host_dir, std::string_view name);

}  // namespace platform::dos_paths
