// The hard disk copy screen: the destination path field, its checks and the creation of
// the directory, then every disk's extractor run into it.
#include "harddisk/hard_disk_copy.h"

#include <cstdint>
#include <string>

#include "bytes/ascii.h"
#include "console/console.h"
#include "datafile/datafile.h"
#include "datafile/payload_scan.h"
#include "paths/path_utils.h"
#include "platform/dos.h"
#include "report/error_report.h"
#include "screens/screens.h"
#include "screens/texts.h"
#include "termcodec/keys.h"

namespace harddisk {

namespace {

constexpr int kFieldRow = 17;
constexpr int kDialogRow = 10;

// Puts the first max_length characters of the default path into the field buffer and
// clears the rest of it, terminator included.
void LoadDefaultPath(char* path, int max_length) {
  const std::string_view default_path = records::FieldText(datafile::Description.DftDstPath);
  for (int i = 0; i <= max_length; ++i) {
    path[i] = i < max_length && static_cast<std::size_t>(i) < default_path.size()
                  ? default_path[static_cast<std::size_t>(i)]
                  : '\0';
  }
}

void DrawScreen() {
  screens::DeliveryScreen("                    Hard disk copy                     ",
                          "Enter full path of location for extraction of software masters:\n\n\n");
}

// Runs every disk's extractor into the path (or the disk's sub-directory of it); stops at
// the first disk that fails, whose runner has already told the user why.
bool ExtractAllDisks(const std::string& path) {
  const int disks = datafile::Description.NbDisks;
  for (int disk = 1; disk <= disks && disk <= records::kMaxDisks; ++disk) {
    if (!datafile::DiskTable[disk]) return false;
    const std::string destination = paths::JoinPath(
        path, std::string(records::FieldText(datafile::DiskTable[disk]->DstSubDir)));
    if (datafile::RunExtractor(disk - 1, destination) != 1) return false;
  }
  return true;
}

// Whether the drive has the room every disk's files take (as far as the payloads tell);
// a drive whose free space cannot be read is left to the copy itself.
bool RoomForEveryDisk(char drive_letter) {
  platform::FreeSpaceInfo space;
  if (!platform::FreeSpace(drive_letter - 'A' + 1, space)) return true;
  const std::uint64_t cluster =
      static_cast<std::uint64_t>(space.sectors_per_cluster) * space.bytes_per_sector;
  return datafile::RoomNeeded(cluster) <= space.available_clusters * cluster;
}

}  // namespace

int HardDiskCopy(char* path, int max_length) {
  DrawScreen();
  // The field's colours, also those of the dialogs the checks show.
  console::PushColors(console::kRed, console::kLightGrey);
  LoadDefaultPath(path, max_length);
  console::PutAt(kFieldRow, 12, "[");
  console::PutSpaces(max_length);
  console::PutText("]");

  int result = 0;
  bool finished = false;
  while (!finished) {
    const int scan = console::EditLine(kFieldRow, 13, path, max_length);
    if (scan == termcodec::scan::kEnter) {
      if (ValidateDestination(std::string(path)) != 1) continue;
      if (!ExtractAllDisks(path)) continue;
      result = 1;
      console::PushColors(console::kBlack, console::kCyan);
      console::ShowMessage(kDialogRow, "", "The software has been successfully copied\nto %s.",
                           path);
      console::PopColors();
      finished = true;
    } else if (scan == termcodec::scan::kEsc) {
      finished = true;
    } else if (scan == termcodec::scan::kF3) {
      screens::AskExit();
    }
  }
  console::PopColors();
  return result;
}

int ValidateDestination(std::string path) {
  path = bytes::AsciiUpper(path);
  const char* const shown = path.c_str();

  if (path.empty()) {
    console::ShowMessage(kDialogRow, "", "No destination path specified.");
    return 0;
  }
  // The first character is the drive letter, whether or not a colon follows it.
  if (path[0] == 'A' || path[0] == 'B') {
    console::ShowMessage(kDialogRow, "", "Invalid disk drive. Please choose a hard disk drive.");
    return 0;
  }
  if (paths::DriveResponds(path) != 1) {
    console::ShowMessage(kDialogRow, "",
                         "The drive %c: does not respond.\nChoose a valid destination path.",
                         path[0]);
    return 0;
  }
  // A drive without the room for every disk is refused before anything is made on it, with
  // the words a full drive gets during the copy.
  if (!RoomForEveryDisk(path[0])) {
    report::ReportError(1, "The disk %c: is full. Please free some space\nor choose another drive.",
                        path[0]);
    return 0;
  }
  if (paths::PathDepth(path) >= kDeepPathLimit &&
      console::AskYesNo(kDialogRow, screens::kProgramTitle,
                        "The path %s\nmay be too deep for MS-DOS.\nCreate the directory anyway?",
                        shown) != 1) {
    return 0;
  }
  if (paths::PathExists(path)) {
    if (paths::AnyMatch(path, "*.*")) {
      console::PushColors(console::kLightGrey, console::kRed);
      const int answer = console::AskYesNo(
          kDialogRow, screens::kProgramTitle,
          "Directory %s is not empty.\nWrite to this directory anyway?\n\nWARNING: files with "
          "the same names will be overwritten.",
          shown);
      console::PopColors();
      if (answer != 1) return 0;
    }
    return 1;
  }
  if (console::AskYesNo(kDialogRow, screens::kProgramTitle,
                        "The directory %s\ndoes not exist. Would you like to create it?",
                        shown) != 1) {
    return 0;
  }
  if (paths::MakePath(path) == 1) return 1;
  report::ReportError(1, "The path %s\ncannot be created.", shown);
  return 0;
}

}  // namespace harddisk
