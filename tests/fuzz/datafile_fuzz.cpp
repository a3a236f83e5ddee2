// Feeds arbitrary program files to the data file checks: whatever the bytes, the parser
// must stop with a failure code or load terminated texts, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "datafile/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const datafile::ParsedDataFile parsed = datafile::ParseDataFile(std::span(data, size));
  if (parsed.failure == datafile::kReadOk || parsed.failure == datafile::kBadDiskId) {
    if (!parsed.header_loaded || !datafile::TextsTerminated(parsed.header)) std::abort();
    if (parsed.records.size() > static_cast<std::size_t>(datafile::kMaxDisks) + 1) std::abort();
    for (const auto& record : parsed.records)
      if (!datafile::TextsTerminated(record)) std::abort();
  }
  if (parsed.failure == datafile::kReadOk && parsed.records.size() != parsed.header.NbDisks)
    std::abort();
  return 0;
}
