#include "unattended/messages.h"

namespace unattended {

namespace {

// Read by every command of the process, set before the first one runs.
std::string& Program() {
  static std::string name = "quenby-pack";
  return name;
}

std::string& Check() {
  static std::string command = "quenby-pack verify";
  return command;
}

}  // namespace

void SetMessageName(std::string program, std::string check_command) {
  Program() = std::move(program);
  Check() = std::move(check_command);
}

std::string Prefix() { return Program() + ": "; }

const std::string& CheckCommand() { return Check(); }

}  // namespace unattended
