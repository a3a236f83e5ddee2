// Reading the entry list of a payload's archive (for -l and for the builder's listing).
#pragma once

#include <string>
#include <vector>

#include "payload/archive_source.h"
#include "payload/payload_writer.h"

namespace payload {

// Reads every header of the open archive, skipping the data. Returns kExitOk, or
// kExitDamaged / kExitTruncated with a message naming `name`.
[[nodiscard]] int ReadEntries(ArchiveSource& source, const std::string& name,
                              std::vector<PackedEntry>& entries, std::string& error);

// The listing as the stub prints it: size and path a line, then the totals.
std::string FormatListing(const std::vector<PackedEntry>& entries);

}  // namespace payload
