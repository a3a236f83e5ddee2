// Shows what a built program carries and checks what the runtime leaves unchecked.
#pragma once

#include <ostream>
#include <string>

namespace pack {

// Prints the header and every disk record of the program file, then its findings.
// 0 when everything checks, 1 otherwise (the file cannot be read, or a problem was found).
int Inspect(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace pack
