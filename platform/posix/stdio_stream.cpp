// Standard C streams on host paths: the names are the bytes the kernel takes.
#include "platform/stdio_file.h"

namespace platform {

std::FILE* OpenStream(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::FILE* OpenStream(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace platform
