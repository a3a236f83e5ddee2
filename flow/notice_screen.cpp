// The first screen: the data set box and the notice (the shipper's, or the maker's); only ENTER
// goes on.
#include <string>

#include "datafile/datafile.h"
#include "flow/run_screens.h"
#include "screens/fields.h"
#include "screens/texts.h"
#include "screens/vendor_texts.h"
#include "termcodec/keys.h"

namespace quenby {

// RunFlow calls this once the data file is read, since the box, the notice and its heading are all
// filled from it.
void NoticeScreen() {
  screens::TitleBar();

  console::PushColors(console::kLightGrey, console::kBlue);
  screens::DataSetBox(4);
  console::PopColors();

  console::PushColors(console::kBlue, console::kLightGrey);
  const std::string exe_name = screens::Field(datafile::Description.ExeName);
  console::MessageWindow(2, 10, "", "%s",
                         screens::NoticeWindowText(datafile::ShipperTexts, exe_name).c_str());
  const std::string heading = screens::NoticeHeading(datafile::ShipperTexts);
  const int length = static_cast<int>(heading.size());
  // An empty heading gets neither text nor underline.
  if (length > 0) {
    console::PutCentered(11, "%s", heading.c_str());
    // Half the length is taken off column 40 to centre the line under the heading: 20 characters
    // start at column 30.
    console::DrawLine(1, 12, 40 - length / 2, length);
  }
  console::PopColors();

  screens::KeyHelp[0] = screens::kHelpNotice;
  screens::KeyHelpLine(1);

  constexpr auto kOnlyEnter = console::ScanCodes(termcodec::scan::kEnter);
  // The key is not looked at, because Enter is the only scan code in the list.
  console::WaitKey(kOnlyEnter.data());
}

}  // namespace quenby
