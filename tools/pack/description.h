// The description of a distribution, read from its TOML file and checked against what the
// data file can hold, before anything is built.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"
#include "records/shipper_texts.h"
#include "unattended/volume_label.h"

namespace pack {

struct DiskDescription {
  records::DiskRecord record{};          // texts, DiskId; PayloadSize is filled in by the builder
  std::string files;                     // a directory to pack (absolute), or
  std::string payload;                   // a ready-made extractor program (absolute)
  bool from_tree = false;                // neither: a share of the description's Tree
  int line = 0;                          // where its [[Disk]] table starts
  std::map<std::string, int> key_lines;  // the line of each key given
  bool ok = true;                        // read without a problem: complete and checked
  int LineOf(const std::string& key) const;  // that line, or the table's
};

struct Description {
  std::string path;  // the description file, as given
  records::DescriptionHeader header{};
  std::vector<DiskDescription> disks;
  std::string tree;             // Tree: one folder spread over the disks without Files or Payload
  records::ShipperTexts texts;  // the shipper's texts given (shipper_text_keys.h)
  std::map<std::string, int> key_lines;      // the line of each header key given
  std::set<std::string> refused_keys;        // header keys with a problem
  int LineOf(const std::string& key) const;  // that line, or 1
};

// Reads the description at `path` (or the text `document`, named `path` in messages).
// Paths in it are relative to the description file's directory. Every problem is found in
// one reading: false with `problems` holding one "FILE:LINE: KEY: reason" each, in the
// order the file gives them ("FILE:LINE:COLUMN: syntax: reason" for a file that cannot be
// read as TOML, which is its only problem then). `out` keeps what could be read.
[[nodiscard]] bool ReadDescription(const std::string& path, Description& out,
                                   std::vector<std::string>& problems);
[[nodiscard]] bool ParseDescription(std::string_view document, const std::string& path,
                                    Description& out, std::vector<std::string>& problems);
// The same with the problems on one line each in `error`.
[[nodiscard]] bool ReadDescription(const std::string& path, Description& out, std::string& error);
[[nodiscard]] bool ParseDescription(std::string_view document, const std::string& path,
                                    Description& out, std::string& error);

// The problems on one line each.
std::string JoinProblems(const std::vector<std::string>& problems);
// `lines` (problems one a line, as JoinProblems makes them) with `prefix` in front of each.
std::string PrefixEachLine(const std::string& prefix, const std::string& lines);
// Puts the problems about lines of the description at `path` in the order of their lines
// (the order of the file, which the reading of the keys does not keep); others go first.
void SortProblemsByLine(std::vector<std::string>& problems, const std::string& path);

// A text of the description converted to the code page the program shows: every character
// must have a printable code page 437 form. False with the reason.
[[nodiscard]] bool ToCodePage(std::string_view utf8, std::string& bytes, std::string& reason);

// Whether `file_name` (name and extension) names a DOS device: NUL, CON, PRN, AUX, CLOCK$,
// COM1 to COM4, LPT1 to LPT3, in any case and with any extension.
bool IsDeviceName(std::string_view file_name);
// The same with every port that later systems reserve too (COM1 to COM9, LPT1 to LPT9):
// a file of a disk must be writable wherever its diskette is copied.
bool IsReservedDeviceName(std::string_view file_name);

// What a volume label may hold (the same rule that inspect applies to a built program).
using unattended::IsValidLabel;

}  // namespace pack
