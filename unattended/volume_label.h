// The rule for a diskette's volume label, shared by the builder's description check and
// the checks of a built program.
#pragma once

#include <string>
#include <string_view>

namespace unattended {

// What a volume label may hold: at most 11 characters, none that DOS forbids in a label.
[[nodiscard]] bool IsValidLabel(std::string_view label, std::string& reason);

}  // namespace unattended
