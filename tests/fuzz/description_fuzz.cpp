// Feeds arbitrary text to the description reader: it must accept or refuse with a
// message, and whatever it accepts must fit the data file's fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/pack/description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  pack::Description description;
  std::string error;
  if (!pack::ParseDescription(text, "fuzz.toml", description, error)) {
    if (error.rfind("fuzz.toml:", 0) != 0) std::abort();
    return 0;
  }
  if (description.disks.size() > static_cast<std::size_t>(records::kMaxDisks)) std::abort();
  if (description.header.NbDisks != description.disks.size()) std::abort();
  if (!records::TextsTerminated(description.header)) std::abort();
  for (const auto& disk : description.disks) {
    if (!records::TextsTerminated(disk.record)) std::abort();
    if (disk.files.empty() == disk.payload.empty()) std::abort();
  }
  return 0;
}
