/*
 * Reduces each file's bytes to a fixed-size sketch, then chains files greedily by comparing
 * sketches alone, so the ordering cost grows with the square of the file count, whatever the file
 * sizes.
 */
#include "payload/entry_order.h"

#include <limits>

namespace payload {
namespace {

// Marks a bucket that got no sequence; stored values stay below 2^58, so none can equal it.
constexpr std::uint64_t kEmpty = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kSequence = 5;

// A 64-bit mix of the packed sequence (the finaliser of splitmix64).
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

ContentSketch SketchOf(std::string_view bytes) {
  ContentSketch sketch;
  sketch.least.fill(kEmpty);
  std::uint64_t window = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    window = ((window << 8) | static_cast<std::uint8_t>(bytes[i])) & 0xFFFFFFFFFFULL;
    // Content under 5 bytes never gets past this, so its sketch stays empty and scores 0 against
    // everything.
    if (i + 1 < kSequence) continue;
    // Mix maps 0 to 0; adding 1 keeps five zero bytes from hashing to that minimum.
    const std::uint64_t h = Mix(window + 1);
    const std::size_t bucket = h >> 58;  // the top 6 bits choose one of 64 buckets
    const std::uint64_t rest = h & ((1ULL << 58) - 1);
    if (rest < sketch.least[bucket]) sketch.least[bucket] = rest;
  }
  return sketch;
}

int Resemblance(const ContentSketch& a, const ContentSketch& b) {
  int shared = 0;
  for (std::size_t i = 0; i < ContentSketch::kBuckets; ++i)
    shared += (a.least[i] == b.least[i] && a.least[i] != kEmpty) ? 1 : 0;
  return shared;
}

std::vector<std::size_t> ResemblanceOrder(std::span<const ContentSketch> sketches) {
  std::vector<std::size_t> order;
  order.reserve(sketches.size());
  if (sketches.empty()) return order;
  std::vector<bool> placed(sketches.size(), false);
  std::size_t last = 0;
  placed[0] = true;
  order.push_back(0);
  while (order.size() < sketches.size()) {
    std::size_t best = sketches.size();
    // Starting below 0 lets a file that shares nothing still be chosen; otherwise best could stay
    // one past the end.
    int best_score = -1;
    for (std::size_t j = 0; j < sketches.size(); ++j) {
      if (placed[j]) continue;
      const int score = Resemblance(sketches[last], sketches[j]);
      if (score > best_score) best_score = score, best = j;
    }
    placed[best] = true;
    order.push_back(best);
    last = best;
  }
  return order;
}

}  // namespace payload
