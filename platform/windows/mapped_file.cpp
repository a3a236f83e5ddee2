// The read-only mapping on a file mapping object: the view stays valid once the file
// and mapping handles are closed, until it is unmapped.
#include "platform/mapped_file.h"

#include "platform/windows/error_status.h"
#include "platform/windows/host_files.h"

namespace platform {

MappedFile::~MappedFile() {
  if (size_ > 0) UnmapViewOfFile(data_);
}

std::shared_ptr<const MappedFile> MappedFile::Map(const std::string& path, Failure& failure) {
  const windows::UniqueHandle file =
      windows::OpenHostFile(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!file.IsOpen()) {
    failure = {Step::kOpen, windows::LastWindowsError()};
    return nullptr;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    failure = {Step::kSize, windows::LastWindowsError()};
    return nullptr;
  }
  std::shared_ptr<MappedFile> mapped(new MappedFile());
  if (size.QuadPart > 0) {
    const windows::UniqueHandle mapping(
        CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    void* view = mapping.IsOpen() ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view == nullptr) {
      failure = {Step::kMap, windows::LastWindowsError()};
      return nullptr;
    }
    mapped->data_ = static_cast<const std::uint8_t*>(view);
    mapped->size_ = static_cast<std::size_t>(size.QuadPart);
  }
  return mapped;
}

}  // namespace platform
