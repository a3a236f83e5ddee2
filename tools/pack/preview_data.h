// The data file a preview draws its screens from: a built distribution's own, or the one
// the builder makes of a description, with empty payloads in place of the disks' files.
#pragma once

#include <string>

#include "records/parse.h"

namespace pack {

// Reads FILE: a built distribution when it ends in a data file's trailer, a description
// otherwise. Either way the records come out of the parser the runtime reads its data
// file with. False with every problem (one a line) in `error`.
[[nodiscard]] bool LoadPreviewData(const std::string& file, records::ParsedDataFile& out,
                                   std::string& error);

}  // namespace pack
