// The screens a recipient meets on the main paths of a distribution, drawn by the
// program's own screen code on the memory console with scripted keys, for a preview.
#pragma once

#include <string>
#include <vector>

#include "preview/screen_picture.h"
#include "records/parse.h"

namespace pack {

struct PreviewScreen {
  std::string slug;     // for the file name: lower case, digits and '-'
  std::string caption;  // what the screen is, for the index
  preview::Screen screen;
};

// Loads the data file into the program's state and walks through its screens in the
// order a run shows them: the notice, every licence page (the last with the acceptance
// word typed), the menu, the floppy drive screen and each disk's label window with its
// insert prompt, the diskette readme message, the hard disk path dialog with the default
// path, the installation question and the readme message after a hard disk copy, the
// exit question, and the terminal after the program with its closing line. Screens the
// data file does not lead to (no hard disk copy, no readme, no installation program) are
// left out. Nothing is installed or written but a temporary drive, removed at the end.
// False with the reason when that drive cannot be made.
[[nodiscard]] bool DrawPreviewScreens(const records::ParsedDataFile& data,
                                      std::vector<PreviewScreen>& out, std::string& error);

}  // namespace pack
