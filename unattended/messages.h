// The name that the unattended commands' messages start with: "quenby-pack" in the
// builder, the distribution program's own name when it runs them itself, so that a
// message always names the program the user started.
#pragma once

#include <string>

namespace unattended {

// Set once, before a command runs. `check_command` is how the user asks for every check
// ("quenby-pack verify", "X.EXE --check"), named when a file is refused as unsound.
void SetMessageName(std::string program, std::string check_command);

// "NAME: ", the start of every message line.
std::string Prefix();
const std::string& CheckCommand();

}  // namespace unattended
