// Running a disk's payload program into a destination, and replacing this program by the
// installation program.
#include <string>
#include <vector>

#include "console/console.h"
#include "datafile/datafile.h"
#include "paths/path_utils.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "report/error_report.h"

namespace datafile {

namespace {

constexpr int kStartFailed = -1;
constexpr int kExitDestinationFull = 50;

std::string FullDestination(const std::string& destination) {
  if (destination.size() >= 2 && destination[1] == ':') return destination;
  return std::string(1, CurrentDriveLetter()) + ":" + destination;
}

}  // namespace

int RunExtractor(int disk_index, const std::string& destination) {
  const int disk = disk_index + 1;
  if (disk < 1 || disk > records::kMaxDisks || !DiskTable[disk]) {
    report::ReportError(1,
                        "Unable to start the DOS process.\nFree some memory and retry later (%d).",
                        platform::NotFoundResult().code);
    return 0;
  }
  const std::string full_destination = FullDestination(destination);

  console::SaveScreen();
  console::PushColors(console::kLightGreen, console::kBlack);
  console::ClearScreen();
  const std::string file_name(records::FieldText(DiskTable[disk]->FileName));
  const std::string command =
      WorkDirOnHost() ? WorkDir + "/" + file_name : paths::JoinPath(WorkDir, file_name);
  console::MessageWindow(
      1, 1, "", "Disk #%d/%d. Extraction in progress. Please wait...\nRunning: %s %s %s %s", disk,
      static_cast<int>(Description.NbDisks), command.c_str(), "-d", "-o", full_destination.c_str());
  console::MoveTo(5, 0);
  platform::FlushScreen();  // shown while the payload runs

  int status = kStartFailed;
  platform::Result start_failure = platform::NotFoundResult();
  if (!WorkDir.empty()) {
    // The payload always runs from the work directory: without one, a bare file name would
    // be looked for in PATH and could start some other program.
    status = platform::RunChild({command, "-d", "-o", full_destination}, &start_failure);
  }
  console::PopColors();
  console::RestoreScreen();

  switch (status) {
    case 0:
      return 1;
    case kStartFailed:
      report::ReportError(
          1, "Unable to start the DOS process.\nFree some memory and retry later (%d).",
          start_failure.code);
      return 0;
    case kExitDestinationFull:
      report::ReportError(1,
                          "The disk %c: is full. Please free some space\nor choose another drive.",
                          destination.empty() ? ' ' : destination[0]);
      return 0;
    default:
      // Any other status, a child ended by a signal included.
      report::ReportError(1,
                          "An error occured during the file extraction.\nCheck that your system "
                          "has enough disk space.");
      return 0;
  }
}

int ExecProgram(const std::vector<std::string>& args, platform::Result* failure) {
  if (args.empty()) {
    if (failure != nullptr) *failure = platform::NotFoundResult();
    return -1;
  }
  return platform::ReplaceProgram(args, failure);
}

}  // namespace datafile
