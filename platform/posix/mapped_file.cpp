// The read-only mapping on mmap: populated at once and read sequentially, since the
// whole file is checked first and then inflated from front to back.
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/error_status.h"
#include "platform/posix/unique_fd.h"

namespace platform {

MappedFile::~MappedFile() {
  if (size_ > 0) munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::shared_ptr<const MappedFile> MappedFile::Map(const std::string& path, Failure& failure) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) {
    failure = {Step::kOpen, ResultOfError(errno)};
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) {
    failure = {Step::kSize, ResultOfError(errno)};
    return nullptr;
  }
  std::shared_ptr<MappedFile> file(new MappedFile());
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size > 0) {
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
    if (mapped == MAP_FAILED) {
      failure = {Step::kMap, ResultOfError(errno)};
      return nullptr;
    }
    file->data_ = static_cast<const std::uint8_t*>(mapped);
    file->size_ = size;
    madvise(mapped, size, MADV_SEQUENTIAL);
  }
  return file;
}

}  // namespace platform
