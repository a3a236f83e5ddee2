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

// Gives standard output a buffer of the program's own before anything is written: line by
// line on a terminal, in blocks otherwise. C libraries differ in when they choose: one
// looks at the descriptor only at the first write and writes that first line unbuffered,
// so that a pipe closed early would fail at another point than with the other library.
void BufferStandardOutput();

// std::fopen on a path written in UTF-8 (or held as a path), for every name the system
// takes, whatever its own character set for narrow names is. The mode is std::fopen's,
// "x" included (fail when the file exists). Null with the reason for
// LastLibraryFailure() (platform/io_status.h).
std::FILE* OpenStream(const std::string& path, const char* mode);
std::FILE* OpenStream(const std::filesystem::path& path, const char* mode);

}  // namespace platform
