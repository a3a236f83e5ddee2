// ReadDataFile: checks the data file at the end of the program file and loads the
// description and the disk records; every failure is a fatal report.
#include <cstring>
#include <new>

#include "datafile/datafile.h"
#include "datafile/parse.h"
#include "datafile/program_file.h"
#include "platform/dos.h"
#include "report/error_report.h"

namespace datafile {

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
  (void)file.Close();  // only read: everything needed is in `parsed`

  if (parsed.failure == kInvalidSignature || parsed.failure == kCrossMatch) {
    quenby::ExitStatus = parsed.failure;
    ReportSignatureFailure(parsed.failure, path);
    return parsed.failure;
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
      quenby::ReportError(2, "%s\nbad disk ID %d: %d.", kDataFileNotValid, parsed.bad_position,
                          parsed.bad_number);
      return kBadDiskId;
    }
    DiskTable[static_cast<std::size_t>(k)] = std::move(block);
    PayloadWritten[static_cast<std::size_t>(k)] = false;
  }
  return kReadOk;
}

}  // namespace datafile
