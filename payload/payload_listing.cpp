// Entry lists of payload archives.
#include "payload/payload_listing.h"

#include <archive_entry.h>

#include <cstdio>
#include <string_view>

#include "payload/entry_checks.h"
#include "payload/payload_format.h"

namespace payload {
namespace {

// The status of a failed read, with the payload's name and the reason in `error`.
int ReadFailure(const ArchiveSource& source, const std::string& name, const char* unreadable,
                std::string& error) {
  const int status = source.DescribeReadFailure(unreadable, error);
  error = name + ": " + error;
  return status;
}

// The refusal of `entry` by the rules of a folder on a system of `names`, else by a
// diskette's; false when neither refuses it.
bool Refused(struct archive_entry* entry, NameRules names, EntryRefusal& refusal) {
  const DestinationRules folder = FolderRules("", /*restore_directories=*/true, 0, 0, names);
  static const DestinationRules kDiskette = DisketteRules("");
  std::vector<std::string_view> parts;
  // Each destination takes the name as the stub's does (directory_destination.cpp,
  // floppy_destination.cpp).
  const char* stored = archive_entry_pathname(entry);
  const char* utf8 = archive_entry_pathname_utf8(entry);
  refusal.every_destination = true;
  refusal.status =
      CheckEntry(entry, utf8 != nullptr ? utf8 : stored, folder, parts, refusal.reason);
  if (refusal.status != kExitOk) return true;
  refusal.every_destination = false;
  refusal.status = CheckEntry(entry, stored, kDiskette, parts, refusal.reason);
  return refusal.status != kExitOk;
}

// ReadEntries, with each entry checked for a folder of `names` when `refusals` is given.
int ReadEntries(ArchiveSource& source, const std::string& name, NameRules names,
                std::vector<PackedEntry>& entries, std::vector<EntryRefusal>* refusals,
                std::string& error) {
  struct archive* a = source.Get();
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) return kExitOk;
    if (r < ARCHIVE_WARN) {
      return ReadFailure(source, name, "unreadable header", error);
    }
    PackedEntry packed;
    const char* path = archive_entry_pathname_utf8(entry);
    if (path == nullptr) path = archive_entry_pathname(entry);
    packed.path = path != nullptr ? path : "";
    packed.directory = archive_entry_filetype(entry) == AE_IFDIR;
    while (!packed.path.empty() && packed.path.back() == '/') packed.path.pop_back();
    packed.size = archive_entry_size_is_set(entry)
                      ? static_cast<std::uint64_t>(archive_entry_size(entry))
                      : 0;
    entries.push_back(std::move(packed));
    if (EntryRefusal refusal; refusals != nullptr && Refused(entry, names, refusal)) {
      refusals->push_back(std::move(refusal));
    }
    // Skipping still inflates the data: a damaged member shows up here too.
    if (archive_read_data_skip(a) < ARCHIVE_WARN) {
      return ReadFailure(source, name, "unreadable data", error);
    }
  }
}

}  // namespace

int ReadEntries(ArchiveSource& source, const std::string& name, std::vector<PackedEntry>& entries,
                std::string& error) {
  return ReadEntries(source, name, kHostNameRules, entries, nullptr, error);
}

int ReadAndCheckEntries(ArchiveSource& source, const std::string& name, NameRules names,
                        std::vector<PackedEntry>& entries, std::vector<EntryRefusal>& refusals,
                        std::string& error) {
  return ReadEntries(source, name, names, entries, &refusals, error);
}

std::string FormatListing(const std::vector<PackedEntry>& entries) {
  std::string out = "      Length  Name\n  ----------  ----\n";
  std::uint64_t total = 0;
  std::size_t files = 0;
  char line[32];
  for (const PackedEntry& e : entries) {
    std::snprintf(line, sizeof line, "  %10llu  ", static_cast<unsigned long long>(e.size));
    out += line;
    out += EscapedName(e.path);
    if (e.directory) out += '/';
    out += '\n';
    if (!e.directory) {
      total += e.size;
      ++files;
    }
  }
  std::snprintf(line, sizeof line, "  %10llu  ", static_cast<unsigned long long>(total));
  out += "  ----------\n";
  out += line;
  out += std::to_string(files) + (files == 1 ? " file\n" : " files\n");
  return out;
}

}  // namespace payload
