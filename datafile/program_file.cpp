/*
 * Reads the program file at given offsets for the data file checks and words the fatal reports of
 * a failed signature check.
 */
#include "datafile/program_file.h"

#include "report/error_report.h"

namespace datafile {

std::size_t FileSource::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
  if (!file_.SeekTo(offset)) return 0;
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  // One Read may bring less than asked, so the rest is asked for again; a Read of 0 ends the loop
  // with a short count.
  while (done < count) {
    const std::size_t n = file_.Read(out + done, count - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

void ReportSignatureFailure(int failure, const std::string& path) {
  if (failure == records::kInvalidSignature) {
    report::ReportError(2, "%s\ninvalid signature:\n%s.", kDataFileNotValid, path.c_str());
  } else {
    report::ReportError(2, "%s\nsignature Cross Match failed:\n%s.", kDataFileNotValid,
                        path.c_str());
  }
}

}  // namespace datafile
