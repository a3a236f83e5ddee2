// Shows what a built program carries and checks what the runtime leaves unchecked.
#pragma once

#include <string>
#include "unattended/text_output.h"

namespace unattended {

// Prints the header and every disk record of the program file (texts in UTF-8), the files
// of each payload, then its findings. 0 when everything checks, 1 otherwise (the file
// cannot be read, or a problem was found).
[[nodiscard]] int Inspect(const std::string& file, TextOutput& out, TextOutput& err);

// The same as one JSON document on `out` (its shape is described in docs/description.md).
// A file that cannot be read or carries no data file gives no document: the reason goes to
// `err` and the result is 1.
[[nodiscard]] int InspectJson(const std::string& file, TextOutput& out, TextOutput& err);

// Every check of Inspect, each payload's archive CRC-32 included, and nothing printed on
// success. 0 when everything checks; 1 with one line a problem on `err` otherwise.
[[nodiscard]] int Verify(const std::string& file, TextOutput& err);

}  // namespace unattended
