/*
 * Finds words for why a name is refused. fat12::IsValidShortName alone decides whether it is
 * valid; the checks here run only after it has said no, and report the first rule they find
 * broken.
 */
#include "tools/pack/short_name_rules.h"

#include <cstdio>

#include "fat12/fat12.h"

namespace pack {

namespace {

constexpr std::string_view kForbidden = " \"*+,/:;<=>?[\\]|";

// The length is tested before the characters, so "a.tar.gz" is told that its extension has 6
// characters, and "a.b.c" that only one dot is allowed.
std::string PartRule(std::string_view part, const char* what, std::size_t limit) {
  if (part.empty()) return std::string(what) + " is empty";
  if (part.size() > limit)
    return std::string(what) + " has " + std::to_string(part.size()) + " characters, at most " +
           std::to_string(limit) + " fit";
  for (const char ch : part) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", c);
      return std::string("the control character ") + code + " is not allowed";
    }
    if (c > 0x7F) return "only ASCII characters are allowed (a diskette name has no UTF-8)";
    if (ch == '.') return "only one dot is allowed";
    if (kForbidden.find(ch) != std::string_view::npos)
      return std::string("the character '") + ch + "' is not allowed";
  }
  return {};
}

}  // namespace

std::string ShortNameRuleBroken(std::string_view name) {
  if (fat12::IsValidShortName(name)) return {};
  if (name.empty()) return "the name is empty";
  // Splitting at the first dot leaves a second one in the extension, where PartRule refuses it.
  const std::size_t dot = name.find('.');
  std::string rule = PartRule(name.substr(0, dot), "the name before the dot", 8);
  if (rule.empty() && dot != std::string_view::npos)
    rule = PartRule(name.substr(dot + 1), "the extension", 3);
  // Covers names that fat12 refuses although both parts pass here.
  return rule.empty() ? "it is not a DOS 8.3 name" : rule;
}

}  // namespace pack
