// The choice of delivery.
#include "datafile/datafile.h"
#include "flow/quenby.h"
#include "flow/run_screens.h"
#include "screens/texts.h"

namespace quenby {

namespace {

// Both lists keep the delivery items in the same order and the exit item last. DestinationMenu
// derives its result and the exit index from these positions, so a reordering changes what RunFlow
// starts.
const char* const kItemsWithHardDisk[] = {screens::kItemDiskettes, screens::kItemHardDisk,
                                          screens::kItemExit};
const char* const kItemsDisketteOnly[] = {screens::kItemDiskettes, screens::kItemExit};

}  // namespace

int DestinationMenu() {
  screens::TitleBar();

  console::PushColors(console::kLightGrey, console::kBlue);
  console::MessageWindow(2, 4, "", "%s", screens::kMenuHeading);
  console::PopColors();

  console::PushColors(console::kBlue, console::kLightGrey);
  screens::DataSetBox(8);
  console::PopColors();

  screens::KeyHelp[0] = screens::kHelpChangeSelection;
  screens::KeyHelp[1] = screens::kHelpValidate;
  screens::KeyHelp[2] = screens::kHelpExit;
  screens::KeyHelpLine(3);

  const bool hard_disk = records::HDDCopy(datafile::Description);
  const char* const* items = hard_disk ? kItemsWithHardDisk : kItemsDisketteOnly;
  const int count = hard_disk ? 3 : 2;
  // Index 1 is the hard disk copy in the three-item list but the exit in the two-item one, so the
  // exit is recognised by this computed index, not by a constant.
  const int exit_index = count - 1;

  console::PushColors(console::kBlue, console::kLightGrey);
  console::MessageWindow(2, 14, "", screens::kMenuPrompt,
                         static_cast<int>(datafile::Description.NbDisks));
  int selection = 0;
  int result = 0;
  for (;;) {
    const int confirmed = console::MenuSelect(18, selection, items, count);
    if (confirmed == 1 && selection != exit_index) {
      // RunFlow expects 1 for diskettes and 2 for the hard disk: the second item, index 1, returns
      // 2.
      result = selection + 1;
      break;
    }
    // Reached for the exit item and for any MenuSelect result other than 1. When AskExit returns,
    // the loop offers the menu again.
    screens::AskExit();
  }
  console::PopColors();
  return result;
}

}  // namespace quenby
