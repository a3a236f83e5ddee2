// The program's own file through /proc/self/exe, the kernel's link to it: it stays valid
// whatever argv[0] says.
#include "platform/own_program.h"

#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kSelf = "/proc/self/exe";

}  // namespace

std::string OwnProgramFile() { return kSelf; }

std::string OwnProgramPath() {
  char link[4096];
  const ssize_t length = readlink(kSelf, link, sizeof link - 1);
  return length > 0 ? std::string(link, static_cast<std::size_t>(length)) : kSelf;
}

}  // namespace platform
