// The box that describes the distribution: file name and disk count, description,
// version and language.
#include "bytes/ascii.h"
#include "datafile/datafile.h"
#include "screens/fields.h"
#include "screens/screens.h"
#include "screens/texts.h"

namespace screens {

void DataSetBox(int top_row) {
  auto& header = datafile::Description;
  // Upper-cased in place, so that every later use of ExeName sees capitals.
  for (char& c : header.ExeName) {
    if (c == '\0') break;
    c = bytes::AsciiUpper(c);
  }
  console::MessageWindow(1, top_row, "", kDataSetBoxText, Field(header.LongDescription).c_str(),
                         Field(header.Version).c_str(), "", Field(header.LangCode).c_str());
  console::PutCentered(top_row + 1, kDataSetBoxTitle, Field(header.ExeName).c_str(),
                       static_cast<int>(header.NbDisks));
}

}  // namespace screens
