#include "tests/support/bin_dir.h"

#include <cstdlib>

namespace testsupport {

std::string BinDir() {
  if (const char* dir = std::getenv("DERVANTO_BIN_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  return DERVANTO_BIN_DIR;
}

std::string BinPath(std::string_view program) { return BinDir() + "/" + std::string(program); }

std::string RuntimePath() { return BinPath("quenby"); }
std::string StubPath() { return BinPath("quenby-sfx"); }

}  // namespace testsupport
