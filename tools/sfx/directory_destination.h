// Extraction into a host directory, written by the stub itself relative to open
// directory descriptors.
#pragma once

#include <string>

#include "payload/archive_source.h"
#include "payload/entry_checks.h"

namespace sfx {

struct ExtractSettings {
  bool restore_directories = false;  // keep the entries' directories (-d)
  bool overwrite = false;            // replace existing files (-o)
  // The names the folder's system takes: this system's; the tests choose the others.
  payload::NameRules names = payload::kHostNameRules;
};

// Creates `directory` (and its missing parents) and writes every entry of the archive
// into it. Only regular files and directories with relative names that stay inside are
// accepted: absolute names, "..", names with control characters, symbolic and hard
// links, devices, fifos and sockets, and on Windows the names a Windows folder cannot
// hold (payload::NameRules), are refused (kExitRefused) and extraction stops
// there; so is a file that would be written through a link already in the destination,
// and a name deeper or longer than the destination's file system takes. A file larger
// than the room left (or than a DOS file) ends it with kExitFull before any of it is
// written; a sparse file is written to its declared size, holes and all. Modes keep their
// permission bits only (no set-user-ID, set-group-ID or sticky bit). A file whose write fails, or
// that a noted signal interrupts (128 + the signal), is removed. Returns a payload exit status; the
// reason goes to `error`, notes (skipped files) to standard error, one line per file written to
// standard output.
[[nodiscard]] int ExtractToDirectory(payload::ArchiveSource& source, const std::string& directory,
                                     const ExtractSettings& settings, std::string& error);

}  // namespace sfx
