// Reading the entry list of a payload's archive (for -l and for the builder's listing).
#pragma once

#include <string>
#include <vector>

#include "payload/archive_source.h"
#include "payload/entry_checks.h"
#include "payload/payload_writer.h"

namespace payload {

// Reads every header of the open archive, skipping the data. Returns kExitOk, or
// kExitDamaged / kExitTruncated with a message naming `name`.
[[nodiscard]] int ReadEntries(ArchiveSource& source, const std::string& name,
                              std::vector<PackedEntry>& entries, std::string& error);

// An entry that an extraction would refuse: the status the stub would end with
// (kExitRefused, or kExitFull for a file larger than the destination holds), whether a
// folder refuses it too or only a diskette, and the reason.
struct EntryRefusal {
  int status = 0;
  bool every_destination = false;
  std::string reason;
};

// ReadEntries, and each entry given the checks the stub's destinations give it before they
// write anything (entry_checks.h): a folder's on a system of `names` (with -d, its own path
// and limits left out), then a diskette's at its root. `refusals` receives one for each
// entry that either would refuse.
[[nodiscard]] int ReadAndCheckEntries(ArchiveSource& source, const std::string& name,
                                      NameRules names, std::vector<PackedEntry>& entries,
                                      std::vector<EntryRefusal>& refusals, std::string& error);

// The listing as the stub prints it: size and path a line, then the totals.
std::string FormatListing(const std::vector<PackedEntry>& entries);

}  // namespace payload
