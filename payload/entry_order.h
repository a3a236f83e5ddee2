// The order of a payload's files inside its archive: files that look alike are put next to
// each other, so that deflate, which only looks 32 KB back, finds one in the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace payload {

// A sketch of a file's content: for each of 64 buckets the smallest hash of the 5-byte
// sequences that fall into it. Two files share a bucket's value about as often as they
// share their sequences.
struct ContentSketch {
  static constexpr std::size_t kBuckets = 64;
  std::array<std::uint64_t, kBuckets> least;
};

ContentSketch SketchOf(std::string_view bytes);

// How many buckets two sketches share (empty buckets do not count): 0 to 64.
int Resemblance(const ContentSketch& a, const ContentSketch& b);

// An order of the sketches' indexes: the first, then each time the one not yet placed that
// resembles the last placed one most, the lowest index on a tie. Same input, same order.
std::vector<std::size_t> ResemblanceOrder(std::span<const ContentSketch> sketches);

}  // namespace payload
