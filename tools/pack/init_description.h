// quenby-pack init: a starting description for a tree of files, spread over as many
// diskettes as it fills, its texts marked as placeholders for the shipper to replace.
#pragma once

#include <string>
#include <vector>

namespace pack {

// The base name of the distribution program made from the folder's name: its letters,
// digits, "_" and "-", in upper case, at most 8 of them ("SETUP" when none is left).
std::string ProgramNameFor(const std::string& folder);

// The description text for the tree `tree`, to be written to `description` ("-": standard
// output, paths relative to the current directory); its paths are relative to its folder.
// `notes` receives the plan (one line per disk). False with `error` when the tree cannot
// go onto diskettes (a name, a link, a file larger than a diskette, more than 15 disks).
[[nodiscard]] bool MakeStartingDescription(const std::string& tree, const std::string& description,
                                           std::string& text, std::vector<std::string>& notes,
                                           std::string& error);

// Writes `text` to `output`, which must not exist yet; nothing is left on failure.
[[nodiscard]] bool WriteNewFile(const std::string& output, const std::string& text,
                                std::string& error);

}  // namespace pack
