// The checks every extraction destination gives an archive entry before it creates
// anything: a name, no links, only regular files and directories, nothing absolute and
// no "..", so that no entry can reach outside the destination.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct archive_entry;

namespace payload {

// The name as every message and listing of the stub shows it: its C0, DEL and C1 controls
// as \xNN (termcodec::ShownText), so that a name from an archive never reaches the
// terminal raw.
std::string EscapedName(std::string_view name);

// A rule a destination adds for each part of a name: the complaint ("is not a valid 8.3
// name") when the part breaks it, else null.
using NamePartRule = const char* (*)(std::string_view part);

// Checks the entry's kind and its stored name `raw_name`, whose parts are divided by any of
// `separators`. On success `parts` holds the name's parts in order, without empty and "."
// parts; false with the reason for the refusal, which quotes the name (escaped). Names
// holding control characters are refused, and so is a file whose name has no part.
[[nodiscard]] bool CheckEntry(struct archive_entry* entry, const char* raw_name,
                              std::string_view separators, NamePartRule part_rule,
                              std::vector<std::string_view>& parts, std::string& reason);

}  // namespace payload
