// The first screen: the data set box and the maker's notice; only ENTER goes on.
#include <cstring>

#include "datafile/datafile.h"
#include "flow/run_screens.h"
#include "screens/fields.h"
#include "screens/texts.h"
#include "termcodec/keys.h"

namespace quenby {

void NoticeScreen() {
  screens::TitleBar();

  console::PushColors(console::kLightGrey, console::kBlue);
  screens::DataSetBox(4);
  console::PopColors();

  console::PushColors(console::kBlue, console::kLightGrey);
  const std::string exe_name = screens::Field(datafile::Description.ExeName);
  console::MessageWindow(2, 10, "", screens::kNoticeText, exe_name.c_str(), exe_name.c_str());
  const int length = static_cast<int>(std::strlen(screens::kCopyrightLine));
  console::PutCentered(11, "%s", screens::kCopyrightLine);
  console::DrawLine(1, 12, 40 - length / 2, length);
  console::PopColors();

  screens::KeyHelp[0] = screens::kHelpNotice;
  screens::KeyHelpLine(1);

  constexpr auto kOnlyEnter = console::ScanCodes(termcodec::scan::kEnter);
  console::WaitKey(kOnlyEnter.data());
}

}  // namespace quenby
