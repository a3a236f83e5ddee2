// Test content: bytes that differ from file to file and hardly compress, the same in every
// run for the same seed (a linear congruential sequence, one byte from each step).
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

inline std::string NoiseBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<char>(seed >> 16);
  }
  return bytes;
}

}  // namespace testsupport
