// Test content, the same in every run for the same seed: bytes that differ from file to
// file and hardly compress, and texts that compress as prose does.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// A linear congruential sequence, one byte from each step.
inline std::string NoiseBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// Text of `words` words drawn from a vocabulary chosen by `seed`: the same seed gives
// texts that share most of their 5-byte sequences, different seeds few. Odd seeds write in
// lower case, even ones in capitals, so that the two share none at all.
inline std::string Prose(unsigned seed, int words, unsigned variant = 0) {
  const char first = seed % 2 ? 'a' : 'A';
  std::mt19937 vocabulary(seed);
  std::vector<std::string> dictionary;
  for (int i = 0; i < 200; ++i) {
    std::string w;
    for (int k = 0; k < 3 + static_cast<int>(vocabulary() % 6); ++k)
      w += static_cast<char>(first + vocabulary() % 26);
    dictionary.push_back(w);
  }
  // A variant is the same text with every 97th word changed, as two editions of a licence.
  std::mt19937 pick(seed * 7919u);
  std::string text;
  for (int i = 0; i < words; ++i) {
    const std::size_t word = pick() % dictionary.size();
    text += dictionary[(i % 97 == 0 ? word + variant : word) % dictionary.size()] + ' ';
  }
  return text;
}

}  // namespace testsupport
