// A block of fresh memory for a whole diskette image or a whole inflated archive: zero
// until written, taken from the system in one mapping rather than from the heap, so that
// making it costs nothing for the pages never touched. A buffer that will be filled whole
// is placed on large pages where the system gives them: one page fault instead of
// hundreds, which is most of what reading 1.44 Mb into memory costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

class PageBuffer {
 public:
  // How the buffer will be used: every byte written (large pages pay off), or only a few
  // scattered ones (small pages: only those touched are ever made).
  enum class Use { kFilledWhole, kSparse };

  PageBuffer() = default;
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // `bytes` zero bytes; an empty buffer when `bytes` is 0 or the memory cannot be had
  // (the caller tells the two apart by the size it asked for).
  [[nodiscard]] static PageBuffer Zeroed(std::size_t bytes, Use use);

  [[nodiscard]] std::uint8_t* data() { return data_; }
  [[nodiscard]] const std::uint8_t* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::span<std::uint8_t> Bytes() { return {data_, size_}; }
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

  // Keeps only the first `bytes` (no more than the size); the memory stays mapped.
  void Shrink(std::size_t bytes);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
};

}  // namespace platform
