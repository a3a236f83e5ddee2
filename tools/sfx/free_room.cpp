/*
 * Keeps a free-space answer and a saturating charge for each volume; false from SurelyFits means
 * only that the room is unproven until a fresh Learn.
 */
#include "tools/sfx/free_room.h"

namespace sfx {
namespace {

constexpr std::uint64_t kLargestCluster = 64 * 1024;

}  // namespace

std::uint64_t FreeRoom::MostTaken(std::uint64_t size) {
  // Saturating: a declared size near 2^64 takes everything.
  const std::uint64_t overhead = kLargestCluster + size / 1024;
  // A file of 1 MiB counts as 1048576 + 65536 + 1024 = 1115136 bytes.
  return size > UINT64_MAX - overhead ? UINT64_MAX : size + overhead;
}

bool FreeRoom::SurelyFits(std::uint64_t volume, std::uint64_t size) const {
  const auto known = volumes_.find(volume);
  if (volume == 0 || known == volumes_.end()) return false;
  const Volume& v = known->second;
  const std::uint64_t taken = MostTaken(size);
  // The first test keeps the unsigned subtraction from wrapping.
  return v.charged <= v.free && taken <= v.free - v.charged;
}

void FreeRoom::Learn(std::uint64_t volume, std::uint64_t free) {
  // The charge restarts at zero, since the new answer already reflects earlier files.
  if (volume != 0) volumes_[volume] = Volume{free, 0};
}

void FreeRoom::Charge(std::uint64_t volume, std::uint64_t size) {
  const auto known = volumes_.find(volume);
  if (known == volumes_.end()) return;
  const std::uint64_t taken = MostTaken(size);
  std::uint64_t& charged = known->second.charged;
  charged = charged > UINT64_MAX - taken ? UINT64_MAX : charged + taken;
}

}  // namespace sfx
