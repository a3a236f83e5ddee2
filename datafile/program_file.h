// The program file as the data file checks read it, and the fatal reports of its
// signature checks, shared by the reader at start-up and the payload writer that checks
// the file again before copying from it.
#pragma once

#include <string>

#include "platform/dos.h"
#include "records/parse.h"

namespace datafile {

// Random access to an open program file.
class FileSource : public records::ByteSource {
 public:
  explicit FileSource(platform::File& file) : file_(file) {}
  std::int64_t Size() override { return file_.Length(); }
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) override;

 private:
  platform::File& file_;
};

// The text every report of a data file that fails its checks starts with.
inline constexpr const char* kDataFileNotValid = "The data file is not valid:";

// Reports a failed signature check (kInvalidSignature or kCrossMatch) of the program file
// at `path` as a fatal error; ExitStatus is the caller's to set first.
void ReportSignatureFailure(int failure, const std::string& path);

}  // namespace datafile
