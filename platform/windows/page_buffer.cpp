// Fresh memory for large buffers from VirtualAlloc: committed pages read as zero and are
// only made when touched. Large pages need a privilege that ordinary users lack, so a
// buffer is always on the ordinary pages.
#include "platform/page_buffer.h"

#include <utility>

#include "platform/windows/win_api.h"

namespace platform {

PageBuffer::~PageBuffer() {
  if (mapping_ != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    if (mapping_ != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

PageBuffer PageBuffer::Zeroed(std::size_t bytes, Use /*use*/) {
  PageBuffer buffer;
  if (bytes == 0) return buffer;
  void* mapped = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapped == nullptr) return buffer;
  buffer.mapping_ = mapped;
  buffer.mapped_ = bytes;
  buffer.data_ = static_cast<std::uint8_t*>(mapped);
  buffer.size_ = bytes;
  return buffer;
}

void PageBuffer::Shrink(std::size_t bytes) {
  if (bytes < size_) size_ = bytes;
}

}  // namespace platform
