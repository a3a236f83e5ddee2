// What the builder's command line and the distribution program's own share, so that an
// option both take is read and refused alike: the disk number of --disk. Both read their
// options with platform::CommandOptions (platform/command_options.h).
#pragma once

#include <string>

namespace unattended {

// The disk number of --disk: 1 to 15, digits only. False with the usage message in
// `error` otherwise.
[[nodiscard]] bool ParseDiskNumber(const std::string& text, int& number, std::string& error);

}  // namespace unattended
