// What the extraction knows of the room left on the destination's file systems, so that
// the room need not be asked for before every file. The system is asked once; each file
// written since is charged at the most it can take, so a file that fits what is left of
// that answer fits the disk (whatever another program writes meanwhile is its own
// failure, which the writing still reports). A file that does not fit is checked against
// a fresh answer.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace sfx {

class FreeRoom {
 public:
  // Whether `size` bytes surely fit on the volume `volume` without asking the system.
  bool SurelyFits(std::uint64_t volume, std::uint64_t size) const;
  // The system's answer for `volume`: `free` bytes left now.
  void Learn(std::uint64_t volume, std::uint64_t free);
  // A file of `size` bytes written on `volume`.
  void Charge(std::uint64_t volume, std::uint64_t size);

  // The most a file of `size` bytes takes: its bytes, the unused end of its last cluster
  // (clusters of up to 64 KiB), its index blocks (on a file system of 4 KiB blocks and
  // block maps, one of 4 bytes for every 4 KiB), and its directory entry.
  static std::uint64_t MostTaken(std::uint64_t size);

 private:
  struct Volume {
    std::uint64_t free = 0;     // the system's last answer
    std::uint64_t charged = 0;  // the most taken since
  };
  std::unordered_map<std::uint64_t, Volume> volumes_;
};

}  // namespace sfx
