// DOS short names and volume labels.
#include <cctype>
#include <string>
#include <string_view>

#include "fat12/fat12.h"

namespace fat12 {
namespace {

// Characters DOS refuses in names and labels. Bytes above 0x7E are refused too: a host
// name in UTF-8 has no single meaning in the diskette's code page.
bool IsForbidden(unsigned char c, std::string_view forbidden) {
  return c < 0x20 || c > 0x7E || forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr std::string_view kNameForbidden = " \"*+,/:;<=>?[\\]|.";
constexpr std::string_view kLabelForbidden = "\"*+,./:;<=>?[\\]|";

bool IsValidPart(std::string_view part, std::size_t max_length) {
  if (part.empty() || part.size() > max_length) return false;
  for (const char c : part) {
    if (IsForbidden(static_cast<unsigned char>(c), kNameForbidden)) return false;
  }
  return true;
}

}  // namespace

bool IsValidShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsValidPart(name, 8);
  return IsValidPart(name.substr(0, dot), 8) && IsValidPart(name.substr(dot + 1), 3);
}

std::string PackShortName(std::string_view name) {
  if (!IsValidShortName(name)) return {};
  std::string packed(11, ' ');
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  for (std::size_t i = 0; i < base.size(); ++i) {
    packed[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[i])));
  }
  for (std::size_t i = 0; i < extension.size(); ++i) {
    packed[8 + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(extension[i])));
  }
  return packed;
}

bool IsValidLabel(std::string_view label) {
  if (label.size() > 11) return false;
  for (const char c : label) {
    if (IsForbidden(static_cast<unsigned char>(c), kLabelForbidden)) return false;
  }
  return true;
}

}  // namespace fat12
