// The texts that speak for the vendor of a set (the notice, the licence agreement's pages,
// the title bar's copyright words, the closing line), as the screens show them: the
// shipper's when the data file carries them, the program's own otherwise. Pure functions
// of the texts, so that the builder measures exactly what the screens will show.
#pragma once

#include <string>
#include <string_view>

#include "records/shipper_texts.h"

namespace screens {

// The notice window's text (the two placeholders of the program's own take ExeName) and
// the heading line centred and underlined over its first two lines.
std::string NoticeWindowText(const records::ShipperTexts& texts, std::string_view exe_name);
std::string NoticeHeading(const records::ShipperTexts& texts);

// The agreement's pages: the shipper's licence pages followed by the program's acceptance
// page, or the program's own four. Every page has the same lines and width, the last line
// its footer "Page n/N".
int AgreementPageCount(const records::ShipperTexts& texts);
std::string AgreementPage(const records::ShipperTexts& texts, int page);  // from 1

// The words after the program's name on the title bar, from their comma on.
std::string TitleCopyright(const records::ShipperTexts& texts);
// The line printed after every run, once the screens are gone.
std::string ClosingLine(const records::ShipperTexts& texts);

}  // namespace screens
