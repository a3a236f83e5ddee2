// The floppy drive screen: the user picks drive A or B, the drive is checked, and the
// diskette set is made on it.
#include "console/console.h"
#include "diskettes/diskettes.h"
#include "diskettes/messages.h"
#include "platform/screen.h"
#include "report/error_report.h"
#include "screens/screens.h"
#include "termcodec/keys.h"

namespace diskettes {

namespace {

// ENTER, F3, Esc and the two drive letters (either case: WaitKey compares scan codes).
namespace sc = termcodec::scan;
constexpr auto kDriveKeys = console::ScanCodes(sc::kEnter, sc::kF3, sc::kEsc, sc::kA, sc::kB);

void DrawFloppyDriveScreen() {
  screens::DeliveryScreen("              Master diskette(s) creation              ",
                          "\nThe destination floppy disk drive 1.44 Mb is: (A/B)     \n");
}

}  // namespace

int ChooseFloppyDrive() {
  DrawFloppyDriveScreen();
  // The drive field, until the screen ends.
  console::PushColors(console::kRed, console::kLightGrey);
  console::PushCursor(termcodec::kCursorUnderline);

  char letter = 'A';
  int result = 0;
  bool finished = false;
  while (!finished) {
    // Column 65: the prompt's centre (40 + 58 / 2) less the width of "[%c]".
    console::PutAt(16, 65, "[%c]", letter);
    console::MoveTo(16, 66);
    console::SetCursorShape(termcodec::kCursorUnderline);
    const int key = console::WaitKey(kDriveKeys.data());
    console::SetCursorShape(termcodec::kCursorHidden);
    switch (key) {
      case termcodec::scan::kF3:
        screens::AskExit();
        break;
      case termcodec::scan::kEsc:
        finished = true;
        break;
      case termcodec::scan::kA:
        letter = 'A';
        break;
      case termcodec::scan::kB:
        letter = 'B';
        break;
      case termcodec::scan::kEnter:
        if (IsDrive144(letter - 'A') == 0) {
          report::ReportError(1, "%s", kNotDrive144Message);
        } else if (CreateDisketteSet(letter) == 1) {
          result = 1;
          finished = true;
        }
        break;
      default:
        break;
    }
  }

  console::PopCursor();
  console::PopColors();
  return result;
}

}  // namespace diskettes
