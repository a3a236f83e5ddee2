// Why a name is not a DOS 8.3 name, in words that tell the author what to change.
#pragma once

#include <string>
#include <string_view>

namespace pack {

// The first rule of 8.3 names that `name` breaks ("the name before the dot has 9
// characters, at most 8 fit", "the character ' ' is not allowed", ...); empty when it is
// a valid short name.
std::string ShortNameRuleBroken(std::string_view name);

}  // namespace pack
