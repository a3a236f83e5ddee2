// Entry names matched against a destination as DOS matches names, whatever their letter
// case: an entry whose name differs only in case from one already there (or from one an
// earlier entry made) is written to that one, never beside it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/directory_handle.h"

namespace sfx {

class CaseMatchedNames {
 public:
  // `root` is the destination, which outlives this object.
  explicit CaseMatchedNames(const platform::DirectoryHandle& root);
  ~CaseMatchedNames();
  CaseMatchedNames(const CaseMatchedNames&) = delete;
  CaseMatchedNames& operator=(const CaseMatchedNames&) = delete;

  // `name` ("/" separated, relative to the destination) with each component spelt as the
  // destination or an earlier entry has it; the exact spelling wins when it exists, then
  // the smallest of several that differ only in case. A component met for the first time
  // keeps its own spelling. A directory that cannot be read is matched exactly.
  std::string Stored(std::string_view name);

 private:
  struct Directory;
  // Reads the names `directory` (at `path` from the destination) holds, once.
  void ReadNames(Directory& directory, const std::string& path) const;

  const platform::DirectoryHandle& root_;
  std::unique_ptr<Directory> top_;
};

}  // namespace sfx
