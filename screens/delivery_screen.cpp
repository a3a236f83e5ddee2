// The frame both deliveries draw before they ask for their drive or their path.
#include "console/console.h"
#include "screens/screens.h"

namespace screens {

void DeliveryScreen(const char* heading, const char* prompt) {
  TitleBar();
  console::PushColors(console::kLightGrey, console::kBlue);
  console::MessageWindow(2, 4, "", "%s", heading);
  console::PopColors();
  console::PushColors(console::kBlue, console::kLightGrey);
  DataSetBox(8);
  console::PopColors();
  console::PushColors(console::kBlue, console::kLightGrey);
  console::MessageWindow(2, 14, "", "%s", prompt);
  console::PopColors();
  KeyHelp[0] = "ENTER: validate";
  KeyHelp[1] = "Esc: cancel";
  KeyHelp[2] = "F3: exit";
  KeyHelpLine(3);
}

}  // namespace screens
