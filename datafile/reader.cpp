// ReadDataFile: checks the data file at the end of the program file and loads the
// description and the disk records; every failure is a fatal report.
#include <cstring>
#include <new>
#include <utility>

#include "datafile/datafile.h"
#include "datafile/program_file.h"
#include "platform/dos.h"
#include "records/parse.h"
#include "report/error_report.h"

namespace datafile {

// ReportError with level 2 ends the process; the returns after it only keep a caller
// from going on with a half-loaded table should that ever change.
int ReadDataFile(const std::string& path) {
  for (auto& entry : DiskTable) entry.reset();
  PayloadWritten.fill(false);
  std::memset(&Description, 0, sizeof Description);
  ShipperTexts = records::ShipperTexts{};

  platform::File file = platform::File::OpenRead(path);
  if (!file.IsOpen()) {
    report::ExitStatus = records::kCannotOpen;
    report::ReportError(2, "Unable to open file: %s.", path.c_str());
    return records::kCannotOpen;
  }
  FileSource source(file);
  records::ParsedDataFile parsed = records::ParseDataFile(source);
  (void)file.Close();  // only read: everything needed is in `parsed`

  if (parsed.failure == records::kInvalidSignature || parsed.failure == records::kCrossMatch) {
    report::ExitStatus = parsed.failure;
    ReportSignatureFailure(parsed.failure, path);
    return parsed.failure;
  }

  Description = parsed.header;
  for (std::size_t i = 0; i < parsed.records.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    std::unique_ptr<records::DiskRecord> block(new (std::nothrow) records::DiskRecord);
    if (!block) {
      report::ExitStatus = records::kNoMemory;
      report::ReportError(2, "Unable to get memory.");
      return records::kNoMemory;
    }
    *block = parsed.records[i];
    if (parsed.failure == records::kBadDiskId && k == parsed.bad_position) {
      report::ExitStatus = records::kBadDiskId;
      report::ReportError(2, "%s\nbad disk ID %d: %d.", kDataFileNotValid, parsed.bad_position,
                          parsed.bad_number);
      return records::kBadDiskId;
    }
    DiskTable[static_cast<std::size_t>(k)] = std::move(block);
    PayloadWritten[static_cast<std::size_t>(k)] = false;
  }
  if (parsed.failure == records::kBadTexts) {
    report::ExitStatus = records::kBadTexts;
    report::ReportError(2, "%s\nthe shipper's texts: %s.", kDataFileNotValid,
                        parsed.texts_damage.c_str());
    return records::kBadTexts;
  }
  ShipperTexts = std::move(parsed.texts);
  return records::kReadOk;
}

}  // namespace datafile
