#include "tools/pack/toml_guard.h"

namespace pack {

namespace {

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

}  // namespace

bool TomlSafeToParse(std::string_view doc, int& line, std::string& reason) {
  State state = State::kNormal;
  line = 1;
  auto at = [&](std::size_t i, std::string_view text) { return doc.substr(i, text.size()) == text; };
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const char c = doc[i];
    if (c == '\n') ++line;
    switch (state) {
      case State::kNormal:
        if (c == '#') {
          state = State::kComment;
        } else if ((c == '"' || c == '\'') && !OpensString(doc, i)) {
          break;
        } else if (at(i, "\"\"\"")) {
          state = State::kMultiBasic;
          i += 2;
        } else if (c == '"') {
          state = State::kBasic;
        } else if (at(i, "'''")) {
          state = State::kMultiLiteral;
          i += 2;
        } else if (c == '\'') {
          state = State::kLiteral;
        } else if (NonAscii(c)) {
          reason = "a character outside ASCII stands outside a string; put texts in quotes";
          return false;
        }
        break;
      case State::kComment:
        if (c == '\n') state = State::kNormal;
        break;
      case State::kBasic:
        if (c == '\\' && i + 1 < doc.size() && doc[i + 1] != '\n') ++i;
        else if (c == '"' || c == '\n') state = State::kNormal;
        break;
      case State::kLiteral:
        if (c == '\'' || c == '\n') state = State::kNormal;
        break;
      case State::kMultiBasic:
        if (c == '\\') {
          std::size_t j = i + 1;
          while (j < doc.size() && Blank(doc[j])) {
            if (doc[j] == '\n') ++line;
            ++j;
          }
          if (j < doc.size() && NonAscii(doc[j])) {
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

}  // namespace pack
