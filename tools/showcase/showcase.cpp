// quenby-showcase: the console's pieces on a real terminal, for a newcomer to try until
// the distribution program's own screens exist. Built only from console calls.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "termcodec/keys.h"
#include "tools/showcase/showcase_screen.h"

namespace {

void MessageWindowDemo() {
  console::PushColors(console::kLightGrey, console::kBlue);
  console::MessageWindow(1, 14, "Message window",
                         "\nA message window stays on the screen while work goes on.\n"
                         "It saves nothing: the next screen draws over it.\n\n"
                         "Press ENTER or Esc to go back.\n");
  console::PopColors();
  namespace sc = termcodec::scan;
  constexpr auto kLeaveKeys = console::ScanCodes(sc::kEnter, sc::kEsc, sc::kF3, sc::kFailed);
  console::WaitKey(kLeaveKeys.data());
}

void YesNoDemo() {
  console::PushColors(console::kBlack, console::kCyan);
  const int yes = console::AskYesNo(14, "Dervanto", "Do you like what you see?");
  console::PopColors();
  console::PushColors(console::kLightGrey, console::kBlue);
  console::ShowMessage(14, "Dervanto", yes ? "You chose Yes." : "You chose No, Esc or F3.");
  console::PopColors();
}

void ErrorDemo() {
  console::PushColors(console::kLightGrey, console::kRed);
  console::ShowError("ERROR",
                     "This is how the program reports an error.\n"
                     "The screen under it comes back afterwards.");
  console::PopColors();
}

// Esc, F3 and Ctrl+C in the menu ask first: only ENTER on Yes leaves.
bool ConfirmLeave() {
  console::PushColors(console::kBlack, console::kCyan);
  const int yes = console::AskYesNo(14, "Dervanto", "Do you want to leave the showcase?");
  console::PopColors();
  return yes == 1;
}

// SIGTERM and SIGHUP: the program's clean-up runs outside the signal handler, so it may
// draw; the process then ends with 128 + the signal.
void OnTermination(int signal_number) {
  console::PushColors(console::kLightGrey, console::kRed);
  console::MessageWindow(1, 10, "", "\nLeaving the showcase: signal %d.\n", signal_number);
  console::PopColors();
  platform::FlushScreen();
}

}  // namespace

int main() {
  std::string error;
  if (!platform::StartTerminalConsole(error)) {
    std::fprintf(stderr, "quenby-showcase: %s\n", error.c_str());
    return 1;
  }
  platform::SetTerminationHandler(OnTermination);
  console::SetCursorShape(termcodec::kCursorHidden);
  int selection = 0;
  for (;;) {
    showcase::DrawMainScreen();
    if (!console::MenuSelect(showcase::kMenuRow, selection, showcase::kMenuItems,
                             showcase::kMenuCount)) {
      if (ConfirmLeave()) break;
      continue;
    }
    if (selection == showcase::kExitItem) break;
    if (selection == 0) MessageWindowDemo();
    if (selection == 1) YesNoDemo();
    if (selection == 2) ErrorDemo();
  }
  console::SetColors(console::kLightGrey, console::kBlack);
  console::ClearScreen();
  platform::ExitProcess(0);
}
