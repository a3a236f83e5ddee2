// Fresh anonymous mappings for large buffers, on transparent huge pages when asked for.
#include "platform/page_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Below this a buffer filled whole is not worth a large page: it would zero more memory
// than it saves in faults.
constexpr std::size_t kLargePageFrom = std::size_t{1} << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace

PageBuffer::~PageBuffer() {
  if (mapping_ != nullptr) munmap(mapping_, mapped_);
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    if (mapping_ != nullptr) munmap(mapping_, mapped_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

PageBuffer PageBuffer::Zeroed(std::size_t bytes, Use use) {
  PageBuffer buffer;
  if (bytes == 0) return buffer;
  const bool large = use == Use::kFilledWhole && bytes >= kLargePageFrom;
  // A large page needs an aligned stretch of its whole size inside the mapping: map one
  // page more than needed, then give back what lies outside the aligned part.
  const std::size_t wanted = large ? RoundUp(bytes, kLargePage) : bytes;
  const std::size_t asked = large ? wanted + kLargePage : wanted;
  void* mapped = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return buffer;
  auto* start = static_cast<std::uint8_t*>(mapped);
  std::size_t length = asked;
  if (large) {
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = RoundUp(address, kLargePage) - address;
    if (head > 0) munmap(start, head);
    const std::size_t tail = asked - head - wanted;
    if (tail > 0) munmap(start + head + wanted, tail);
    start += head;
    length = wanted;
    // Only advice: without it (or without large pages) the buffer works the same.
    (void)madvise(start, length, MADV_HUGEPAGE);
  }
  buffer.mapping_ = start;
  buffer.mapped_ = length;
  buffer.data_ = start;
  buffer.size_ = bytes;
  return buffer;
}

void PageBuffer::Shrink(std::size_t bytes) {
  if (bytes < size_) size_ = bytes;
}

}  // namespace platform
