/*
 * Builds the block of the shipper's texts and reads it back under strict checks. The encoder
 * writes a header and then the given texts in increasing kind, the order the parser insists on.
 * The parser checks the header first, then walks the entries, and each text must pass its screen's
 * limits before it is stored. The first failure ends the walk with a phrase for the user and an
 * emptied result, so callers never see half a set.
 */
#include "records/shipper_texts.h"

#include <cstring>

#include "bytes/little_endian.h"

namespace records {

namespace {

void Append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t four[4];
  bytes::WriteLittleEndian(four, value, 4);
  out.insert(out.end(), four, four + 4);
}

void AppendEntry(std::vector<std::uint8_t>& out, TextKind kind, const std::string& text) {
  out.push_back(kind);
  Append32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

std::string JoinPages(const std::vector<std::string>& pages) {
  std::string joined;
  // The separator goes before each page but the first, so splitting at '\f' gives the same pages
  // back.
  for (std::size_t i = 0; i < pages.size(); ++i) joined += (i ? "\f" : "") + pages[i];
  return joined;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  // Starting with one empty part makes an empty text one empty line, and a separator at the end
  // adds an empty last part: "a\n" counts as two lines.
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  return parts;
}

const char* KindName(int kind) {
  switch (kind) {
    case kTextNotice:
      return "notice";
    case kTextLicense:
      return "licence";
    case kTextClosingLine:
      return "closing line";
    default:
      return "title copyright";
  }
}

// The controls a text may hold: line ends everywhere, page ends in the licence.
bool CharactersAllowed(std::string_view text, bool pages) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the comparison with
    // 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) continue;
    if (c == '\n' || (pages && c == '\f')) continue;
    return false;
  }
  return true;
}

bool LinesFit(const std::vector<std::string>& lines, std::size_t most_lines, std::size_t columns) {
  if (lines.size() > most_lines) return false;
  for (const std::string& line : lines)
    if (line.size() > columns) return false;
  return true;
}

// The checks of one text against what its screen can show at all.
bool TextFits(int kind, const std::string& text, ShipperTexts& out) {
  switch (kind) {
    case kTextNotice:
      // The heading counts as a line too, so ten are allowed; a '\n' after the tenth makes an
      // eleventh and the notice is refused.
      if (!CharactersAllowed(text, false) ||
          !LinesFit(TextLines(text), kNoticeBodyLines + 1, kMaxTextColumns))
        return false;
      out.notice = text;
      return true;
    case kTextLicense: {
      if (!CharactersAllowed(text, true)) return false;
      // An empty licence entry still yields one empty page, so it counts as a licence given.
      std::vector<std::string> pages = Split(text, '\f');
      if (pages.size() > static_cast<std::size_t>(kMaxLicensePages)) return false;
      for (const std::string& page : pages)
        if (!LinesFit(TextLines(page), kLicensePageLines, kMaxTextColumns)) return false;
      out.license_pages = std::move(pages);
      return true;
    }
    case kTextClosingLine:
      if (!CharactersAllowed(text, false) || !LinesFit(TextLines(text), 1, kMaxClosingLine))
        return false;
      out.closing_line = text;
      return true;
    default:
      if (!CharactersAllowed(text, false) || !LinesFit(TextLines(text), 1, kMaxTextColumns))
        return false;
      out.title_copyright = text;
      return true;
  }
}

}  // namespace

std::vector<std::string> TextLines(const std::string& text) { return Split(text, '\n'); }

std::vector<std::uint8_t> EncodeShipperTexts(const ShipperTexts& texts) {
  std::vector<std::uint8_t> out;
  if (!texts.Any()) return out;
  out.insert(out.end(), kTextsSignature, kTextsSignature + sizeof kTextsSignature);
  Append32(out, 0);  // BlockLength, once known
  if (texts.notice) AppendEntry(out, kTextNotice, *texts.notice);
  if (!texts.license_pages.empty()) AppendEntry(out, kTextLicense, JoinPages(texts.license_pages));
  if (texts.closing_line) AppendEntry(out, kTextClosingLine, *texts.closing_line);
  if (texts.title_copyright) AppendEntry(out, kTextTitleCopyright, *texts.title_copyright);
  // The length is filled in last, through a fresh data() pointer, because the appends may have
  // moved the buffer.
  bytes::WriteLittleEndian(out.data() + 4, out.size(), 4);
  return out;
}

bool ParseShipperTexts(std::span<const std::uint8_t> block, ShipperTexts& out,
                       std::string& damage) {
  out = ShipperTexts{};
  // The size is tested first, so that the signature and the length at byte 4 can be read.
  if (block.size() < kTextsHeaderSize ||
      std::memcmp(block.data(), kTextsSignature, sizeof kTextsSignature) != 0) {
    damage = "no \"TX01\" block after the payloads";
    return false;
  }
  const std::uint32_t length = bytes::ReadLE32(block.data() + 4);
  if (length != block.size()) {
    damage = "block length " + std::to_string(length) + ", the payloads leave " +
             std::to_string(block.size());
    return false;
  }
  if (length > kMaxTextsBlockSize) {
    damage = "block of " + std::to_string(length) + " bytes";
    return false;
  }
  std::size_t at = kTextsHeaderSize;
  // Kinds start at 1, so 0 lets any valid kind come first.
  int last_kind = 0;
  while (at < block.size()) {
    // The loop condition keeps `at` below the block's size, so this subtraction cannot wrap.
    if (block.size() - at < kTextEntryHeaderSize) {
      damage = "a text cut short at byte " + std::to_string(at);
      out = ShipperTexts{};
      return false;
    }
    const int kind = block[at];
    const std::uint32_t size = bytes::ReadLE32(block.data() + at + 1);
    if (kind < kTextNotice || kind > kTextTitleCopyright) {
      damage = "unknown text kind " + std::to_string(kind);
      out = ShipperTexts{};
      return false;
    }
    // Kinds must strictly increase, which catches a repeated text and a misplaced one with a
    // single comparison.
    if (kind <= last_kind) {
      damage = std::string("the ") + KindName(kind) + " twice or out of order";
      out = ShipperTexts{};
      return false;
    }
    at += kTextEntryHeaderSize;
    // Comparing with what is left avoids a sum that could overflow. In a 20-byte block the first
    // text starts at 8 + 5 = 13, so a size of 7 fits and 8 is refused.
    if (size > block.size() - at) {
      damage = std::string("the ") + KindName(kind) + " runs past the block";
      out = ShipperTexts{};
      return false;
    }
    const std::string text(reinterpret_cast<const char*>(block.data() + at), size);
    if (!TextFits(kind, text, out)) {
      damage = std::string("the ") + KindName(kind) + " does not fit its screen";
      // Texts accepted earlier in the walk are already stored and have to be dropped.
      out = ShipperTexts{};
      return false;
    }
    at += size;
    last_kind = kind;
  }
  // Only a block that is all header, 8 bytes long, gets here with nothing stored. On success
  // `damage` keeps whatever it held before.
  if (!out.Any()) damage = "a block without texts";
  return out.Any();
}

}  // namespace records
