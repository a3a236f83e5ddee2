// quenby-pack preview: every screen of a distribution as a picture, and a page that shows
// them in order.
#pragma once

#include <string>

#include "unattended/text_output.h"

namespace pack {

struct PreviewOptions {
  std::string input;   // a built distribution or a description
  std::string output;  // the directory that receives the pictures (made when its parent exists)
  bool png = false;    // also a PNG of each picture, through a renderer found in PATH
  bool quiet = false;  // no note of what was written
};

// Writes DIR/NN-name.svg for each screen, in the order a run shows them, and
// DIR/index.html; each file under a temporary name first, renamed into place once complete.
// Status 0, or 1 with the reason on `err` (after the SVG pictures, when only the PNG
// renderer is missing or fails).
int Preview(const PreviewOptions& options, unattended::TextOutput& err);

}  // namespace pack
