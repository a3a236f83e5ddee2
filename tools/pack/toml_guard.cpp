/*
 * Holds two separate walks over the bytes of a document and the way back from the second.
 * TomlSafeToParse follows strings and comments with a small state machine, one byte at a time, and
 * stops at the first character in a refused place. ShieldForToml and UnshieldText share DecodeUtf8
 * and the range from kShieldBase to kShieldEnd; the second undoes the first, which works because
 * shielding refuses documents that already hold characters of that range.
 */
#include "tools/pack/toml_guard.h"

#include <cstdint>

#include "bytes/utf8.h"

namespace pack {

namespace {

constexpr char32_t kShieldBase = 0xF0000;  // private-use plane 15
// Exclusive. The 0x10000 places of the range hold any code point below U+10000: U+00E9 moves to
// U+F00E9 and back.
constexpr char32_t kShieldEnd = 0x100000;

// The well-formed UTF-8 character at `i`, or 0 with length 0 for anything else.
char32_t DecodeUtf8(std::string_view text, std::size_t i, std::size_t& length) {
  length = 0;
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t n;
  char32_t c;
  // The leads 0xC0 and 0xC1 could only start overlong forms, which is why the overlong test
  // further down has no case for two bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, c = lead & 0x07;
  } else {
    return 0;
  }
  // A character cut off by the end of the text counts as malformed; without this test the loop
  // would read past the end.
  if (text.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  // A value that fits a shorter form is refused: E0 80 80 decodes to 0, below the 0x800 where
  // three bytes begin. Surrogates and values above U+10FFFF are not characters either.
  const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  length = n;
  return c;
}

// The single-line strings, kBasic and kLiteral, end at a newline as well as at their quote, so one
// left open does not hide the lines after it. The multi-line ones go on until three quotes.
enum class State { kNormal, kComment, kBasic, kLiteral, kMultiBasic, kMultiLiteral };

bool NonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// A quote opens a string only where a key or a value starts; inside a bare word the parser
// reads it as part of the word, up to the next blank.
bool OpensString(std::string_view doc, std::size_t i) {
  if (i == 0) return true;
  const char before = doc[i - 1];
  return Blank(before) || before == '=' || before == '[' || before == ',' || before == '{' ||
         before == '.';
}

// The column (from 1, in characters) of the byte at `index`.
int ColumnAt(std::string_view doc, std::size_t index) {
  const std::size_t newline = doc.substr(0, index).rfind('\n');
  const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so "é" before the index
  // moves the column by one, not two.
  int column = 1;
  for (std::size_t k = start; k < index; ++k)
    if ((static_cast<unsigned char>(doc[k]) & 0xC0) != 0x80) ++column;
  return column;
}

}  // namespace

// `line` follows the scan, while `column` and `reason` are set only when the result is false. A
// string still open at the end gives true: reporting it is left to the parser.
bool TomlSafeToParse(std::string_view doc, int& line, int& column, std::string& reason) {
  State state = State::kNormal;
  line = 1;
  // substr stops at the end of the document, so a shorter rest simply compares unequal.
  auto at = [&](std::size_t i, std::string_view text) {
    return doc.substr(i, text.size()) == text;
  };
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const char c = doc[i];
    if (c == '\n') ++line;
    switch (state) {
      case State::kNormal:
        if (c == '#') {
          // This test comes before those that open a string: a quote inside a bare word must not
          // change the state, or the text after it would be taken for a string.
          state = State::kComment;
        } else if ((c == '"' || c == '\'') && !OpensString(doc, i)) {
          // Three quotes are tested before one, which would read them as an empty string and the
          // start of another.
          break;
        } else if (at(i, "\"\"\"")) {
          state = State::kMultiBasic;
          // Skips two of the three quotes; the loop's own step skips the third.
          i += 2;
        } else if (c == '"') {
          state = State::kBasic;
        } else if (at(i, "'''")) {
          state = State::kMultiLiteral;
          i += 2;
        } else if (c == '\'') {
          state = State::kLiteral;
        } else if (NonAscii(c)) {
          column = ColumnAt(doc, i);
          reason = "a character outside ASCII stands outside a string; put texts in quotes";
          return false;
        }
        break;
      case State::kComment:
        if (c == '\n') state = State::kNormal;
        break;
      case State::kBasic:
        // Steps over the escaped character, so that \" does not close the string. A newline is not
        // stepped over, because the loop must count it and end the string there.
        if (c == '\\' && i + 1 < doc.size() && doc[i + 1] != '\n')
          ++i;
        else if (c == '"' || c == '\n')
          state = State::kNormal;
        break;
      case State::kLiteral:
        if (c == '\'' || c == '\n') state = State::kNormal;
        break;
      case State::kMultiBasic:
        if (c == '\\') {
          // Looks past the blanks to the first character after them. With a backslash, a newline,
          // two blanks and "x", j stops at the "x" and i is set one before it, so the loop goes on
          // with "x". The newlines passed are counted here because the loop never sees them.
          std::size_t j = i + 1;
          while (j < doc.size() && Blank(doc[j])) {
            if (doc[j] == '\n') ++line;
            ++j;
          }
          if (j < doc.size() && NonAscii(doc[j])) {
            column = ColumnAt(doc, j);
            reason = "a character outside ASCII cannot follow a backslash in a multi-line string";
            return false;
          }
          // An escape takes the character after it; a line-ending backslash the blanks.
          i = j > i + 1 ? j - 1 : i + 1;
        } else if (at(i, "\"\"\"")) {
          i += 2;
          // Up to two more quotes belong to the text before the closing three.
          while (i + 1 < doc.size() && doc[i + 1] == '"') ++i;
          state = State::kNormal;
        }
        break;
      case State::kMultiLiteral:
        if (at(i, "'''")) {
          i += 2;
          while (i + 1 < doc.size() && doc[i + 1] == '\'') ++i;
          state = State::kNormal;
        }
        break;
    }
  }
  return true;
}

bool ShieldForToml(std::string_view document, std::string& shielded, int& line, int& column,
                   std::string& reason) {
  shielded.clear();
  shielded.reserve(document.size() + document.size() / 2);
  line = 1;
  std::size_t i = 0;
  // Shielded like other characters, the mark U+FEFF would become U+FFEFF and no longer be a byte
  // order mark to the parser.
  if (document.substr(0, 3) == "\xEF\xBB\xBF") {
    shielded.append(document.substr(0, 3));
    i = 3;
  }
  while (i < document.size()) {
    const char byte = document[i];
    if (static_cast<unsigned char>(byte) < 0x80) {
      if (byte == '\n') ++line;
      // ASCII goes through unchanged, so the syntax of the document stays. As a shielded character
      // is still one character, positions counted in lines and characters stay the same too.
      shielded += byte;
      ++i;
      continue;
    }
    std::size_t length = 0;
    const char32_t c = DecodeUtf8(document, i, length);
    if (length == 0) {
      // Only this one byte is copied; decoding starts afresh at the next, so a well-formed
      // character after it is still shielded.
      shielded += byte;  // malformed: toml++ refuses it
      ++i;
      continue;
    }
    if (c >= kShieldBase && c < kShieldEnd) {
      column = ColumnAt(document, i);
      reason = "the private-use characters from U+F0000 to U+FFFFF cannot be read";
      return false;
    }
    // Characters from U+10000 up, such as U+1F600, stay as they are.
    bytes::AppendUtf8(shielded, c < 0x10000 ? kShieldBase + c : c);
    i += length;
  }
  return true;
}

// Takes any text: ASCII, malformed bytes and characters outside the shield range are copied as
// they stand.
std::string UnshieldText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const char32_t c =
        static_cast<unsigned char>(text[i]) >= 0x80 ? DecodeUtf8(text, i, length) : 0;
    if (length == 0) {
      out += text[i++];
      continue;
    }
    bytes::AppendUtf8(out, c >= kShieldBase && c < kShieldEnd ? c - kShieldBase : c);
    i += length;
  }
  return out;
}

}  // namespace pack
