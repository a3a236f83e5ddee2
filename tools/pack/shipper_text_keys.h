// The description keys of the shipper's texts: Notice (inline) or NoticeFile, LicenseFile,
// ClosingLine and TitleCopyright. Each text is converted to code page 437, laid out as its
// screen lays it out (the licence in pages) and measured against the window that shows it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "records/shipper_texts.h"

namespace pack {

bool IsShipperTextKey(std::string_view key);

// Reads the text of `key` (`value`: the text itself, or for a ...File key the path of a
// UTF-8 text file relative to `base`) into `texts`. False with the reason, which names the
// text file and its line when the problem is in one.
[[nodiscard]] bool ReadShipperText(std::string_view key, const std::string& value,
                                   const std::filesystem::path& base, records::ShipperTexts& texts,
                                   std::string& reason);

}  // namespace pack
