// ReadDataFile: checks the data file at the end of the program file and loads the
// description and the disk records; every failure is a fatal report.
#include <cstring>
#include <new>

#include "datafile/datafile.h"
#include "datafile/parse.h"
#include "platform/dos.h"
#include "report/error_report.h"

namespace datafile {

namespace {

constexpr const char* kNotValid = "The data file is not valid:";

class FileSource : public ByteSource {
 public:
  explicit FileSource(platform::File& file) : file_(file) {}
  std::int64_t Size() override { return file_.Length(); }
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) override {
    if (!file_.SeekTo(offset)) return 0;
    std::size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
      const std::size_t n = file_.Read(out + done, count - done);
      if (n == 0) break;
      done += n;
    }
    return done;
  }

 private:
  platform::File& file_;
};

}  // namespace

// ReportError with level 2 ends the process; the returns after it only keep a caller
// from going on with a half-loaded table should that ever change.
int ReadDataFile(const std::string& path) {
  for (auto& entry : DiskTable) entry.reset();
  PayloadWritten.fill(false);
  std::memset(&Description, 0, sizeof Description);

  platform::File file = platform::File::OpenRead(path);
  if (!file.IsOpen()) {
    quenby::ExitStatus = kCannotOpen;
    quenby::ReportError(2, "Unable to open file: %s.", path.c_str());
    return kCannotOpen;
  }
  FileSource source(file);
  ParsedDataFile parsed = ParseDataFile(source);
  file.Close();

  switch (parsed.failure) {
    case kInvalidSignature:
      quenby::ExitStatus = kInvalidSignature;
      quenby::ReportError(2, "%s\ninvalid signature:\n%s.", kNotValid, path.c_str());
      return kInvalidSignature;
    case kCrossMatch:
      quenby::ExitStatus = kCrossMatch;
      quenby::ReportError(2, "%s\nsignature Cross Match failed:\n%s.", kNotValid, path.c_str());
      return kCrossMatch;
    default:
      break;
  }

  Description = parsed.header;
  for (std::size_t i = 0; i < parsed.records.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    std::unique_ptr<DiskRecord> block(new (std::nothrow) DiskRecord);
    if (!block) {
      quenby::ExitStatus = kNoMemory;
      quenby::ReportError(2, "Unable to get memory.");
      return kNoMemory;
    }
    *block = parsed.records[i];
    if (parsed.failure == kBadDiskId && k == parsed.bad_position) {
      quenby::ExitStatus = kBadDiskId;
      quenby::ReportError(2, "%s\nbad disk ID %d: %d.", kNotValid, parsed.bad_position,
                          parsed.bad_number);
      return kBadDiskId;
    }
    DiskTable[static_cast<std::size_t>(k)] = std::move(block);
    PayloadWritten[static_cast<std::size_t>(k)] = false;
  }
  return kReadOk;
}

}  // namespace datafile
