#include "tests/support/bin_dir.h"

#include <cstdlib>

namespace testsupport {

std::string BinDir() {
  if (const char* dir = std::getenv("DERVANTO_BIN_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  return DERVANTO_BIN_DIR;
}

std::string BinPath(std::string_view program) {
  std::string path = BinDir() + "/" + std::string(program);
#ifdef _WIN32
  // A Windows program's file carries its extension (FORMAT.COM names its own).
  if (program.find('.') == std::string_view::npos) path += ".exe";
#endif
  return path;
}

std::string RuntimePath() { return BinPath("quenby"); }
std::string StubPath() { return BinPath("quenby-sfx"); }

}  // namespace testsupport
