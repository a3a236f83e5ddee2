// Whether the description's texts, which fit their fields, also fit the screens and
// messages that show them: each window must stay inside the double border of the full
// screens (columns 3 to 78), which also keeps its lines from wrapping and its text from
// scrolling. Measured with the console's own measuring of message windows and the
// program's own texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace pack {

struct ScreenFitProblem {
  std::string key;     // the description key to change
  std::string reason;  // what breaks, and the longest text that fits
};

// Every text of `header` that breaks a screen, one problem each; `first_sub_dir` is disk 1's
// DstSubDir (shown by the closing message of a hard disk copy).
std::vector<ScreenFitProblem> CheckScreenFit(const records::DescriptionHeader& header,
                                             std::string_view first_sub_dir);

// The shipper's texts' windows, measured as the console sizes them.
// Whether a message window of this text (a notice or an agreement page) stays inside the
// frame of the full screens.
bool MessageFits(std::string_view text);
// The widest line such a window can hold.
std::size_t WidestWindowLine();
// How many characters the title bar leaves for the shipper's copyright words between the
// program's name (and the comma after it) and its version, one blank kept before that.
std::size_t TitleCopyrightRoom();

}  // namespace pack
