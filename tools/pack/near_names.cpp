/*
 * Measures how many typing slips separate two names and picks the closest known name within a
 * small limit.
 */
#include "tools/pack/near_names.h"

#include <algorithm>
#include <vector>

namespace pack {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::size_t NameDistance(std::string_view a, std::string_view b) {
  // Three rows of the optimal string alignment table: a swap looks two rows back.
  const std::size_t n = b.size();
  std::vector<std::size_t> before(n + 1), previous(n + 1), current(n + 1);
  // Row zero: reaching the first j characters of `b` from an empty string takes j insertions.
  for (std::size_t j = 0; j <= n; ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= n; ++j) {
      const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
      current[j] =
          std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
      // Without this case "biuld" would be two substitutions away from "build" instead of one
      // swap.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1]))
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    // Afterwards `previous` holds the row just finished and `before` the one above it; `current`
    // holds stale values that the next pass overwrites.
    before.swap(previous);
    previous.swap(current);
  }
  return previous[n];
}

std::string NearestName(std::string_view given, std::span<const std::string_view> known) {
  const std::size_t allowed = given.size() >= 5 ? 2 : 1;
  std::string_view best;
  // Starting one above the limit rejects names too far away, and the strict comparison keeps the
  // earlier of two equally close names.
  std::size_t best_distance = allowed + 1;
  for (const std::string_view name : known) {
    const std::size_t d = NameDistance(given, name);
    if (d < best_distance) {
      best = name;
      best_distance = d;
    }
  }
  return std::string(best);
}

}  // namespace pack
