// Feeds arbitrary terminal input to the key decoder the way the terminal backend does:
// in pieces as they arrive, decoding what is complete after each piece, the rest settled
// once the input has stopped. The first byte chooses where the input is cut. Whatever
// the bytes and the cuts, every step uses at least one byte and never more than it was
// given, settled input never asks for more, and the keys are the same as when every byte
// arrives at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "termcodec/key_decoder.h"

namespace {

// Decodes what `pending` holds as the backend does, appending the keys; with `complete`
// nothing may be left.
void Drain(std::string& pending, bool complete, std::vector<int>& keys) {
  while (!pending.empty()) {
    const termcodec::DecodedKey decoded = termcodec::DecodeKey(pending, complete);
    if (decoded.status == termcodec::DecodeStatus::kNeedMore) {
      if (complete) std::abort();
      return;
    }
    if (decoded.length == 0 || decoded.length > pending.size()) std::abort();
    if (decoded.status == termcodec::DecodeStatus::kKey) keys.push_back(decoded.key);
    pending.erase(0, decoded.length);
  }
}

std::vector<int> Decode(std::string_view input, std::uint8_t cuts) {
  std::vector<int> keys;
  std::string pending;
  std::size_t at = 0;
  int piece = 0;
  while (at < input.size()) {
    // Piece lengths from 1 to 8 bytes, cycling through the bits of `cuts`; 0 is one piece.
    std::size_t length = input.size() - at;
    if (cuts != 0) length = 1 + ((cuts >> (piece++ % 6)) & 7);
    if (length > input.size() - at) length = input.size() - at;
    pending.append(input.substr(at, length));
    at += length;
    Drain(pending, false, keys);
  }
  Drain(pending, true, keys);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (Decode(input, data[0]) != Decode(input, 0)) std::abort();
  return 0;
}
