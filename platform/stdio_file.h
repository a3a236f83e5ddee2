// The one owner of a standard C stream (std::FILE), closed when its owner goes. A close
// that fails there has no one to tell: a writer that must know releases the stream and
// closes it itself.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen on a path written in UTF-8 (or held as a path), for every name the system
// takes, whatever its own character set for narrow names is. The mode is std::fopen's,
// "x" included (fail when the file exists). Null with the reason for
// LastLibraryFailure() (platform/io_status.h).
std::FILE* OpenStream(const std::string& path, const char* mode);
std::FILE* OpenStream(const std::filesystem::path& path, const char* mode);

}  // namespace platform
