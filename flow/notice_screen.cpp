// The first screen: the data set box and the maker's notice; only ENTER goes on.
#include <cstring>

#include "datafile/datafile.h"
#include "flow/run_screens.h"
#include "platform/keys.h"
#include "screens/fields.h"
#include "screens/texts.h"

namespace quenby {

void NoticeScreen() {
  TitleBar();

  console::PushColors(console::kLightGrey, console::kBlue);
  DataSetBox(4);
  console::PopColors();

  console::PushColors(console::kBlue, console::kLightGrey);
  const std::string exe_name = Field(datafile::Description.ExeName);
  console::MessageWindow(2, 10, "", kNoticeText, exe_name.c_str(), exe_name.c_str());
  const int length = static_cast<int>(std::strlen(kCopyrightLine));
  console::PutCentered(11, "%s", kCopyrightLine);
  console::DrawLine(1, 12, 40 - length / 2, length);
  console::PopColors();

  KeyHelp[0] = kHelpNotice;
  KeyHelpLine(1);

  constexpr auto kOnlyEnter = console::ScanCodes(platform::scan::kEnter);
  console::WaitKey(kOnlyEnter.data());
}

}  // namespace quenby
