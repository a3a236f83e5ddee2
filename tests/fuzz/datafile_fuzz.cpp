// Feeds arbitrary program files to the data file checks: whatever the bytes, the parser
// must stop with a failure code or load terminated texts, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "records/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const records::ParsedDataFile parsed = records::ParseDataFile(std::span(data, size));
  if (parsed.failure == records::kReadOk || parsed.failure == records::kBadDiskId) {
    if (!parsed.header_loaded || !records::TextsTerminated(parsed.header)) std::abort();
    if (parsed.records.size() > static_cast<std::size_t>(records::kMaxDisks) + 1) std::abort();
    for (const auto& record : parsed.records)
      if (!records::TextsTerminated(record)) std::abort();
  }
  if (parsed.failure == records::kReadOk && parsed.records.size() != parsed.header.NbDisks)
    std::abort();
  return 0;
}
