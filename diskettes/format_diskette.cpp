// Probing and formatting one diskette: the disk service tells a missing, write-protected,
// unchanged or unformatted diskette apart; the system's format command does the format;
// afterwards the diskette must not have been swapped and must have room for its disk.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "diskettes/diskettes.h"
#include "fat12/fat12.h"
#include "platform/disk_service.h"
#include "platform/dos.h"
#include "report/error_report.h"

namespace diskettes {

namespace {

constexpr char kFormatCommand[] = "FORMAT.COM";
constexpr std::size_t kVolumeLabelLength = 11;
constexpr std::size_t kLabelArgumentLength = 13;
constexpr int kTries = 3;

// Repeats a request up to three times, stopping at the first success; returns the last
// status and calls `seen` with each one.
template <typename Request, typename Seen>
std::uint8_t TryThreeTimes(Request request, Seen seen) {
  std::uint8_t status = platform::disk_status::kOk;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    status = request();
    seen(status);
    if (status == platform::disk_status::kOk) break;
  }
  return status;
}

// The host path of the response file from its creation to its deletion, empty otherwise.
std::string ResponseFile;

// The program file that carries the format command, empty when it carries none.
std::string OwnFormatCommand;

// Runs the format command on PATH or, when PATH holds none, the program's own copy under
// the same name, with the same arguments and answers.
int RunFormatCommand(const std::string& response, const std::vector<std::string>& args,
                     platform::Result* start_failure) {
  const int status = RunRedirected(response, "NUL", args, start_failure);
  if (status != -1 || start_failure->kind != platform::ResultKind::kNotFound ||
      OwnFormatCommand.empty()) {
    return status;
  }
  return platform::RunRedirectedFile(OwnFormatCommand, response, "NUL", args, start_failure);
}

// The format command's keyboard answers: ENTER for "insert a diskette", then N for
// "format another". Returns the file's host path, or empty when it cannot be made.
std::string WriteResponseFile() {
  ResponseFile = platform::TemporaryName("~TMP");
  if (ResponseFile.empty()) return {};
  platform::File file = platform::File::Create(ResponseFile, platform::CreateMode::kText);
  static constexpr char kAnswers[] = "\nn\n";
  const bool written =
      file.IsOpen() && file.Write(kAnswers, sizeof kAnswers - 1) == sizeof kAnswers - 1;
  if (!file.Close() || !written) {
    RemoveResponseFile();
    return {};
  }
  return ResponseFile;
}

}  // namespace

void UseOwnFormatCommand(std::string host_file) { OwnFormatCommand = std::move(host_file); }

void RemoveResponseFile() {
  if (ResponseFile.empty()) return;
  platform::DeleteHostFile(ResponseFile);
  ResponseFile.clear();
}

int IsDrive144(int unit) {
  int type = 0;
  return platform::DiskDriveParameters(unit, type) && type == platform::kFloppyDrive144 ? 1 : 0;
}

std::vector<std::string> FormatArguments(char drive_letter, const char* label, bool quick,
                                         bool bootable) {
  // The label argument holds a label of up to 13 characters, and the format command cuts
  // it to the 11 of a volume label with its own warning. A longer one from a hand-made data
  // file would not fit the argument: it is cut to 11 here.
  std::string volume(label);
  if (volume.size() > kLabelArgumentLength) volume.resize(kVolumeLabelLength);
  return {kFormatCommand,
          std::string(1, drive_letter) + ":",
          "/F:1.44",
          "/U",
          quick ? "/Q" : "",
          bootable ? "/S" : "",
          "/V:\"" + volume + "\""};
}

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i > 1) tail += ' ';
    tail += args[i];
  }
  return tail;
}

int RunRedirected(const std::string& input, const std::string& output,
                  const std::vector<std::string>& args, platform::Result* failure) {
  return platform::RunRedirected(input, output, args, failure);
}

int FormatDiskette(char drive_letter, const char* label, int bootable, int check_used) {
  // Status bytes are named in full: the FormatResult names (kWriteProtected among them)
  // would hide a using-directive's names of the same spelling.
  namespace status_byte = platform::disk_status;

  if (drive_letter == 'a') drive_letter = 'A';
  if (drive_letter == 'b') drive_letter = 'B';
  if (drive_letter != 'A' && drive_letter != 'B') return kBadDriveLetter;
  const int unit = drive_letter - 'A';
  if (IsDrive144(unit) == 0) return kNotDrive144;

  std::uint8_t sector[fat12::kSectorBytes] = {};
  platform::DiskUnitRequest request;
  request.unit = unit;
  request.buffer = sector;
  platform::DiskReset(unit);

  bool quick = true;
  bool changed = false;
  std::uint8_t status = TryThreeTimes([&] { return platform::DiskVerify(request); },
                                      [&](std::uint8_t s) {
                                        if (s == status_byte::kMediaChanged) changed = true;
                                        if (s == status_byte::kNotFormatted) quick = false;
                                      });
  // The diskette made last is still in the drive: it has not been changed since.
  if (check_used == 1 && status == status_byte::kOk && !changed) return kAlreadyUsed;
  if (status == status_byte::kTimeout) return kNoDiskette;

  if (quick) {
    // Read the boot sector and write it back unchanged: a formatted diskette that takes
    // the write can be formatted quickly.
    status = TryThreeTimes([&] { return platform::DiskRead(request); }, [](std::uint8_t) {});
    if (status == status_byte::kTimeout) return kNoDiskette;
    if (status == status_byte::kNotFormatted) {
      quick = false;
    } else if (status != status_byte::kOk) {
      return kBiosFailure;
    }
    status = TryThreeTimes([&] { return platform::DiskWrite(request); }, [](std::uint8_t) {});
    if (status == status_byte::kTimeout) return kNoDiskette;
    if (status == status_byte::kWriteProtected) return kWriteProtected;
    if (status == status_byte::kNotFormatted) {
      quick = false;
    } else if (status != status_byte::kOk) {
      return kBiosFailure;
    }
  } else {
    // An unformatted diskette has no boot sector to read back, but its write-protect tab
    // shows all the same: the drive refuses the write before it looks for the sector.
    // Without this test a protected new diskette would be left to the format command, whose
    // failure reads as a damaged diskette. Unprotected, the write finds no sector and
    // leaves the diskette as it was.
    status = TryThreeTimes([&] { return platform::DiskWrite(request); }, [](std::uint8_t) {});
    if (status == status_byte::kTimeout) return kNoDiskette;
    if (status == status_byte::kWriteProtected) return kWriteProtected;
  }

  const std::string response = WriteResponseFile();
  console::PutText(quick ? "QuickFormat " : "Format ");
  console::PutText(bootable == 1 ? "System Disk." : "Disk.");

  int result = kFormatted;
  if (response.empty()) {
    // Without its answers the format command cannot run unattended.
    result = kFormatFailed;
  } else {
    platform::Result start_failure;
    const int exit_status = RunFormatCommand(
        response, FormatArguments(drive_letter, label, quick, bootable == 1), &start_failure);
    if (exit_status == -1) {
      if (start_failure.kind == platform::ResultKind::kNotExecutable ||
          start_failure.kind == platform::ResultKind::kNotFound) {
        result = kFormatCommandMissing;
      } else if (start_failure.kind == platform::ResultKind::kNoMemory) {
        result = kNoMemory;
      } else {
        report::ReportSpawnError(start_failure.code);
        result = kBiosFailure;
      }
    } else if (exit_status != 0) {
      result = kFormatFailed;
    }
    RemoveResponseFile();
  }
  if (result != kFormatted) return result;

  bool swapped = false;
  TryThreeTimes([&] { return platform::DiskVerify(request); },
                [&](std::uint8_t s) { swapped = swapped || s == status_byte::kMediaChanged; });
  if (swapped) return kSwappedWhileFormatting;

  platform::FreeSpaceInfo space;
  if (!platform::FreeSpace(unit + 1, space)) return kFormatFailed;
  const double free_bytes = static_cast<double>(space.available_clusters) *
                            space.sectors_per_cluster * space.bytes_per_sector;
  return free_bytes < kMinFreeAfterFormat ? kFormatFailed : kFormatted;
}

}  // namespace diskettes
