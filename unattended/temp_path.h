// Temporary files and directories made beside a target, removed unless kept.
#pragma once

#include <filesystem>
#include <string>

#include "platform/stdio_file.h"

namespace unattended {

using platform::FilePtr;

class TempPath {
 public:
  TempPath() = default;
  ~TempPath();
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;

  // Makes a new directory (0700) named ".<name of target>.<tag>-<random>" in `parent`.
  [[nodiscard]] bool MakeDirectory(const std::filesystem::path& parent, const std::string& name,
                                   std::string& error);
  // Creates a new file ".<name>.<random>.tmp" in `parent`; never reuses an existing one.
  FilePtr CreateFile(const std::filesystem::path& parent, const std::string& name,
                     std::string& error);

  const std::filesystem::path& path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace unattended
