// Drive prefixes, case-insensitive names and DOS wildcards for the platform's DOS layer.
#include "platform/shared/dos_paths.h"

#include "bytes/ascii.h"
#include "platform/dos.h"

namespace platform::dos_paths {

namespace {

// Classic two-pointer glob match with backtracking on the last "*".
bool GlobMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || bytes::AsciiLower(pattern[p]) == bytes::AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // The last star takes one more character and matching restarts behind it: with "*.TXT" on
      // "A.B.TXT", "B" fails against "T", so the name is tried again from index 2.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so only stars may be left over: "A*" matches "A", "A?" does not.
  return p == pattern.size();
}

}  // namespace

char UpperDriveLetter(char c) {
  const char upper = bytes::AsciiUpper(c);
  return upper >= 'A' && upper <= 'Z' ? upper : '\0';
}

// Takes "c" or "C:" as 'C'; empty text, a non-letter or anything longer, such as "C:\", gives
// '\0'.
char DriveLetterSetting(std::string_view value) {
  const char letter = value.empty() ? '\0' : UpperDriveLetter(value[0]);
  if (letter != 0 && (value.size() == 1 || (value.size() == 2 && value[1] == ':'))) return letter;
  return '\0';
}

// Without a colon in second place the current drive is used. "1:X" returns false with `letter` 0.
// `rest` is a view into `dos_path` and must not outlive its text.
bool SplitDrive(std::string_view dos_path, char& letter, std::string_view& rest) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    letter = UpperDriveLetter(dos_path[0]);
    rest = dos_path.substr(2);
    return letter != 0;
  }
  letter = CurrentDriveLetter();
  rest = dos_path;
  return true;
}

bool OnFloppySlot(std::string_view dos_path) {
  char letter = 0;
  std::string_view rest;
  return SplitDrive(dos_path, letter, rest) && KindOfDrive(letter) == DriveKind::kFloppySlot;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (bytes::AsciiLower(a[i]) != bytes::AsciiLower(b[i])) return false;
  return true;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  // A final ".*" also matches a name without a dot: "*.*" fails on "README" at first, then "*"
  // matches it.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
    return GlobMatch(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

// The directory keeps its separator or colon, so directory and pattern join back into the path:
// "C:\DIR\*.TXT" gives "C:\DIR\" and "*.TXT", "C:*.TXT" gives "C:" and "*.TXT".
void SplitWildcardPath(std::string_view dos_wildcard_path, std::string& directory,
                       std::string_view& pattern) {
  const std::size_t cut = dos_wildcard_path.find_last_of("\\/");
  directory.clear();
  if (cut != std::string_view::npos) {
    directory = std::string(dos_wildcard_path.substr(0, cut + 1));
    pattern = dos_wildcard_path.substr(cut + 1);
  } else if (dos_wildcard_path.size() >= 2 && dos_wildcard_path[1] == ':') {
    directory = std::string(dos_wildcard_path.substr(0, 2));
    pattern = dos_wildcard_path.substr(2);
  } else {
    pattern = dos_wildcard_path;
  }
}

// A colon also ends the prefix, so "C:nul" counts; "NUL.TXT" does not.
bool NamesNullDevice(std::string_view dos_path) {
  std::size_t cut = dos_path.find_last_of("\\/:");
  std::string_view last = cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
  return EqualsIgnoreCase(last, "NUL");
}

// Called per candidate with `found` empty at first. Keeping the smallest in byte order makes the
// result independent of the listing order: "README" wins over "readme".
void KeepSmallestMatch(std::string& found, std::string_view candidate, std::string_view name) {
  if (candidate == "." || candidate == "..") return;
  if (EqualsIgnoreCase(candidate, name) && (found.empty() || candidate < found))
    found = std::string(candidate);
}

}  // namespace platform::dos_paths
