// The exit question of every screen that F3 leaves.
#include "console/console.h"
#include "report/error_report.h"
#include "screens/screens.h"
#include "screens/texts.h"

namespace screens {

void AskExit() {
  console::PushColors(console::kBlack, console::kCyan);
  const int yes = console::AskYesNo(10, kProgramTitle, "%s", kExitQuestion);
  console::PopColors();
  if (yes == 1) report::EndProgram(0);
}

}  // namespace screens
