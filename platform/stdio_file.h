// The one owner of a standard C stream (std::FILE), closed when its owner goes. A close
// that fails there has no one to tell: a writer that must know releases the stream and
// closes it itself.
#pragma once

#include <cstdio>
#include <memory>

namespace platform {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace platform
