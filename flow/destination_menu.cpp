// The choice of delivery, and the exit question that every screen offers with F3.
#include "datafile/datafile.h"
#include "flow/quenby.h"
#include "flow/screens.h"
#include "flow/texts.h"

namespace quenby {

namespace {

const char* const kItemsWithHardDisk[] = {kItemDiskettes, kItemHardDisk, kItemExit};
const char* const kItemsDisketteOnly[] = {kItemDiskettes, kItemExit};

}  // namespace

int DestinationMenu() {
  TitleBar();

  console::PushColors(7, 1);
  console::MessageWindow(2, 4, "", "%s", kMenuHeading);
  console::PopColors();

  console::PushColors(1, 7);
  DataSetBox(8);
  console::PopColors();

  KeyHelp[0] = kHelpChangeSelection;
  KeyHelp[1] = kHelpValidate;
  KeyHelp[2] = kHelpExit;
  KeyHelpLine(3);

  const bool hard_disk = datafile::HDDCopy(datafile::Description);
  const char* const* items = hard_disk ? kItemsWithHardDisk : kItemsDisketteOnly;
  const int count = hard_disk ? 3 : 2;
  const int exit_index = count - 1;

  console::PushColors(1, 7);
  console::MessageWindow(2, 14, "", kMenuPrompt, static_cast<int>(datafile::Description.NbDisks));
  int selection = 0;
  int result = 0;
  for (;;) {
    const int confirmed = console::MenuSelect(18, selection, items, count);
    if (confirmed == 1 && selection != exit_index) {
      result = selection + 1;
      break;
    }
    AskExit();
  }
  console::PopColors();
  return result;
}

void AskExit() {
  console::PushColors(0, 3);
  const int yes = console::AskYesNo(10, kProgramTitle, "%s", kExitQuestion);
  console::PopColors();
  if (yes == 1) ExitProgram(0);
}

}  // namespace quenby
