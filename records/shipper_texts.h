// The shipper's texts: the words that speak for the vendor of a set rather than for the
// program (the notice, the licence, the closing line, the title bar's copyright words).
// A data file that carries them has one more block, between the last payload and the
// trailer:
//   "TX01", BlockLength (uint32, the whole block), then one entry per text given, in
//   increasing kind: kind (uint8), TextLength (uint32), the text's bytes.
// A data file without the block is the program's own layout to the byte, so that sets
// built before the block existed, and sets that give none of the texts, stay as they are.
// Texts are code page 437 bytes without NUL or other controls; lines end with '\n' and the
// licence's pages with '\f'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace records {

inline constexpr char kTextsSignature[4] = {'T', 'X', '0', '1'};
inline constexpr std::size_t kTextsHeaderSize = 8;  // signature and BlockLength
inline constexpr std::size_t kTextEntryHeaderSize = 5;
// Far more than the largest set of texts the limits below allow.
inline constexpr std::uint32_t kMaxTextsBlockSize = 1u << 20;

enum TextKind : std::uint8_t {
  kTextNotice = 1,
  kTextLicense = 2,
  kTextClosingLine = 3,
  kTextTitleCopyright = 4,
};

// What the screens can show at all; the builder measures the windows more closely.
inline constexpr int kNoticeBodyLines = 9;          // under the notice's heading line
inline constexpr int kLicensePageLines = 10;        // text lines of an agreement page
inline constexpr int kMaxLicensePages = 98;         // the acceptance page makes the 99th
inline constexpr std::size_t kMaxTextColumns = 76;  // inside the full screens' frame
inline constexpr std::size_t kMaxClosingLine = 80;  // one line of the terminal

struct ShipperTexts {
  // The heading line, then at most kNoticeBodyLines lines, '\n' between them.
  std::optional<std::string> notice;
  // Pages of at most kLicensePageLines lines; empty when the program's own licence stands.
  std::vector<std::string> license_pages;
  std::optional<std::string> closing_line;
  std::optional<std::string> title_copyright;

  bool Any() const { return notice || !license_pages.empty() || closing_line || title_copyright; }
};

// The block for `texts`; empty when they give none.
std::vector<std::uint8_t> EncodeShipperTexts(const ShipperTexts& texts);

// Reads a block that fills `block` exactly. False with what is wrong in `damage` (a short
// phrase fit for a message window), `out` then holds nothing.
[[nodiscard]] bool ParseShipperTexts(std::span<const std::uint8_t> block, ShipperTexts& out,
                                     std::string& damage);

// The lines of a text ('\n' between them; a text without one is one line).
std::vector<std::string> TextLines(const std::string& text);

}  // namespace records
