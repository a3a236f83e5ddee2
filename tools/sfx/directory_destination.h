// Extraction into a host directory with libarchive's disk writer.
#pragma once

#include <string>

#include "tools/sfx/payload_trailer.h"

namespace sfx {

struct ExtractSettings {
  bool restore_directories = false;  // keep the entries' directories (-d)
  bool overwrite = false;            // replace existing files (-o)
};

// Creates `directory` (and its missing parents), makes it the current directory and
// writes every entry of the archive into it. Only regular files and directories with
// relative names that stay inside are accepted: absolute names, "..", symbolic and hard
// links, devices, fifos and sockets are refused (kExitRefused) and extraction stops
// there. A file whose write fails is removed. Returns a payload exit status; the reason
// goes to `error`, notes (skipped files) to standard error, one line per file written to
// standard output.
int ExtractToDirectory(ArchiveSource& source, const std::string& directory,
                       const ExtractSettings& settings, std::string& error);

}  // namespace sfx
