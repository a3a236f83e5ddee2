// The diskette loop: for each disk, the text of its paper label, the insert dialog, the
// formatting, and the extraction of the disk's files onto the new diskette.
#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.h"
#include "datafile/datafile.h"
#include "diskettes/diskettes.h"
#include "diskettes/messages.h"
#include "platform/floppy_slot.h"
#include "platform/screen.h"
#include "report/error_report.h"
#include "screens/texts.h"

namespace diskettes {

namespace {

// The label window stays on the screen under the dialogs that follow.
void ShowDiskLabel(int disk_number, const records::DiskRecord& disk) {
  const records::DescriptionHeader& header = datafile::Description;
  char title[80];
  std::snprintf(title, sizeof title, screens::kDiskLabelTitle, disk_number);
  console::PushColors(console::kBlue, console::kLightGrey);
  console::MessageWindow(2, 14, title, screens::kDiskLabelText, disk.SubTitle, "", header.Version,
                         "", header.DateCode, disk.DiskRef, header.CopyrightLine, header.LabelNote);
  console::PutCentered(17, "%s", disk.Title);
  console::PutCentered(23, "All rights reserved.");
  console::PopColors();
}

// 1 when the user confirmed "Ok"; anything else omits the disk.
int AskForDiskette(char drive_letter, int disk_number) {
  char prompt[console::kTextLimit + 1];
  std::snprintf(prompt, sizeof prompt,
                "\nInsert a new 1.44 Mb floppy disk in drive %c:\nto create the disk #%d/%d...",
                drive_letter, disk_number, datafile::Description.NbDisks);
  static const char* const kLabels[] = {"Ok", "oMit this diskette"};
  return console::AskButtons(7, kLabels, 2, 0, "", prompt);
}

// A folder as the drive gets a new blank diskette for the disk, an image named after the
// disk's payload file (DISK1.EXE gives DISK1.img); an image file or a real drive holds
// whatever the user put in.
void InsertDisketteInFolder(char drive_letter, int disk_number, const records::DiskRecord& disk) {
  std::string_view name = records::FieldText(disk.FileName);
  name = name.substr(0, name.find('.'));
  const std::string fallback = "DISK" + std::to_string(disk_number);
  (void)platform::floppy::InsertNewDiskette(drive_letter - 'A', name.empty() ? fallback : name);
}

int FormatInWindow(char drive_letter, const records::DiskRecord& disk) {
  console::SaveScreen();
  console::MessageWindow(1, 8, "", "Formatting disk. %20sPlease wait...\n", "");
  console::MoveTo(10, 30);  // FormatDiskette writes the kind of format here
  console::SetCursorShape(termcodec::kCursorUnderline);
  platform::FlushScreen();  // shown while the diskette is probed and formatted
  const int code = FormatDiskette(drive_letter, disk.Label, records::Bootable(disk) ? 1 : 0, 1);
  console::SetCursorShape(termcodec::kCursorHidden);
  console::RestoreScreen();
  return code;
}

}  // namespace

int CreateDisketteSet(char drive_letter) {
  console::SaveScreen();
  // The insert dialog, the formatting window, the success message.
  console::PushColors(console::kBlack, console::kCyan);

  int result = 1;
  int i = 0;
  while (result == 1 && i < datafile::Description.NbDisks) {
    const records::DiskRecord& disk = *datafile::DiskTable[i + 1];
    ShowDiskLabel(i + 1, disk);
    if (AskForDiskette(drive_letter, i + 1) != 1) {
      ++i;  // omitted: the disk is not made
      continue;
    }
    InsertDisketteInFolder(drive_letter, i + 1, disk);
    switch (FormatInWindow(drive_letter, disk)) {
      case kFormatted: {
        char destination[8];
        std::snprintf(destination, sizeof destination, "%c:\\", drive_letter);
        if (datafile::RunExtractor(i, destination) == 1) {
          console::ShowMessage(10, "", "The disk number %d has been successfully created.", i + 1);
          ++i;
        } else {
          result = 0;
        }
        break;
      }
      case kAlreadyUsed:
        report::ReportError(1,
                            "This floppy has already been used.\nPlease remove it and insert "
                            "another one in the drive.");
        break;
      case kNotDrive144:
        report::ReportError(1, "%s", kNotDrive144Message);
        result = -1;
        break;
      case kNoDiskette:
        report::ReportError(1, "No floppy disk in drive %c:.", drive_letter);
        break;
      case kWriteProtected:
        report::ReportError(1,
                            "The floppy in drive %c is write protected.\nPlease remove the "
                            "protection \nor change the floppy disk.",
                            drive_letter);
        break;
      case kFormatCommandMissing:
        report::ReportError(1,
                            "The DOS command %s is invalid or cannot be found.\nMake it valid "
                            "and accessible through the PATH and retry.",
                            "FORMAT.COM");
        break;
      case kNoMemory:
        report::ReportError(1,
                            "Not enough memory to perform that operation.\nFree some resources "
                            "and try again.");
        break;
      default:
        report::ReportError(1,
                            "Error during disk format.\n Either the floppy disk is damaged\nor "
                            "the system is low on resources.");
        break;
    }
  }

  console::PopColors();
  console::RestoreScreen();
  return result;
}

}  // namespace diskettes
