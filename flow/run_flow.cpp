// The life of the process: the terminal console, the data file, the notice, the
// agreement, then the menu loop with the deliveries, and the one exit routine.
#include <cstdio>
#include <string>

#include "datafile/datafile.h"
#include "diskettes/diskettes.h"
#include "flow/closing_messages.h"
#include "flow/quenby.h"
#include "flow/run_screens.h"
#include "harddisk/hard_disk_copy.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "report/error_report.h"

namespace quenby {

namespace {

constexpr int kDestinationLength = 56;

// An end asked from outside: the work directory and the format command's answers must
// not stay behind. The platform then ends the process with the status a shell gives a
// killed program, and without the thank-you line.
void OnTermination(int /*signal_number*/) { RemoveTemporaryFiles(); }

// Esc, F3 or Ctrl+C in a window too small for the screen: the exit question cannot be
// seen there, so the keys count as its Yes; under a message after which the program ends
// they end it with that message's status.
void OnSmallWindowExit() { ExitProgram(report::PendingExitStatus); }

}  // namespace

void RunFlow(const std::string& program_path) {
  char destination[kDestinationLength + 1] = {};
  bool unpack_pending = true;

  console::ClearScreen();
  StartUp();
  (void)datafile::ReadDataFile(program_path);  // every failure ends the program in its report
  NoticeScreen();
  AgreementScreen();

  int choice = 0;
  do {
    choice = DestinationMenu();
    if (choice > 0 && unpack_pending) {
      // The payloads are copied out once per run, at the first choice.
      if (datafile::UnpackPayloads(program_path) == 1) {
        unpack_pending = false;
      } else {
        choice = -1;  // already reported; no delivery is possible without them
      }
    }
    if (choice == 1 && diskettes::ChooseFloppyDrive() == 1) {
      ShowDisketteReadme();
      choice = 0;
    }
    if (choice == 2 && harddisk::HardDiskCopy(destination, kDestinationLength) == 1) {
      FinishHardDiskCopy(destination);
      choice = 0;
    }
  } while (choice == 1 || choice == 2);
  ExitProgram(0);
}

int Main(const std::string& program_path) {
  std::string error;
  if (!platform::StartConsoleBackend(error)) {
    const std::string name = platform::ProgramName(program_path);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  platform::SetTerminationHandler(OnTermination);
  platform::SetSmallWindowExitHandler(OnSmallWindowExit);
  RunFlow(program_path);
}

}  // namespace quenby
