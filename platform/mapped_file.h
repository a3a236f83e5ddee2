// A file mapped into memory, read-only: the payload stub reads its own file this way, so
// that checking and inflating the archive behind its code copy nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/io_status.h"

namespace platform {

class MappedFile {
 public:
  // The step of Map that failed, for the message.
  enum class Step { kOpen, kSize, kMap };
  struct Failure {
    Step step = Step::kOpen;
    Result status;
  };

  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // The file at `path`, mapped for as long as anything holds it; null with the failing
  // step and its reason in `failure`.
  static std::shared_ptr<const MappedFile> Map(const std::string& path, Failure& failure);
  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

 private:
  MappedFile() = default;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform
