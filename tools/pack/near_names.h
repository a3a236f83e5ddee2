// "Did you mean": the known name closest to a misspelt one, for the messages about an
// unknown key or command.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pack {

// The edit distance between `a` and `b` ignoring ASCII case: insertions, deletions,
// substitutions and swaps of two neighbouring characters each count one.
std::size_t NameDistance(std::string_view a, std::string_view b);

// The name of `known` closest to `given`, when it is close enough to be a slip of the
// fingers (one edit for short names, two from five characters on); "" otherwise. A
// name that differs in case only is always close.
std::string NearestName(std::string_view given, std::span<const std::string_view> known);

}  // namespace pack
