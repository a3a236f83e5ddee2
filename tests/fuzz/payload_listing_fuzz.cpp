// Feeds arbitrary archives to the payload listing: the input becomes the archive of a
// payload with a matching trailer, so that every input gets past the CRC check and into
// the tar.gz reader. Whatever the archive, the listing ends with a payload status and a
// message naming the payload, never reading past the archive's last byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_file.h"
#include "tools/sfx/payload_listing.h"
#include "tools/sfx/payload_trailer.h"

namespace {

constexpr char kStub[] = "stub";  // stands for the extractor program before the archive

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  const std::span<const std::uint8_t> archive(data, size);
  sfx::Trailer trailer;
  trailer.archive_offset = sizeof kStub - 1;
  trailer.archive_length = static_cast<std::uint32_t>(size);
  trailer.archive_crc32 = sfx::Crc32(0, archive);
  const auto encoded = sfx::EncodeTrailer(trailer);
  std::vector<std::uint8_t> payload(kStub, kStub + trailer.archive_offset);
  payload.insert(payload.end(), archive.begin(), archive.end());
  payload.insert(payload.end(), encoded.begin(), encoded.end());
  file.Fill(payload.data(), payload.size());

  sfx::Trailer located;
  std::string error;
  if (sfx::LocateArchive(file.Path(), "fuzz.exe", located, error) != sfx::kExitOk) std::abort();
  int status = 0;
  auto source = sfx::ArchiveSource::Open(file.Path(), "fuzz.exe", located, status, error);
  if (!source) {
    if (status != sfx::kExitDamaged && status != sfx::kExitTruncated) std::abort();
    if (error.rfind("fuzz.exe: ", 0) != 0) std::abort();
    return 0;
  }
  std::vector<sfx::PackedEntry> entries;
  const int listed = sfx::ReadEntries(*source, "fuzz.exe", entries, error);
  if (listed == sfx::kExitOk) {
    static_cast<void>(sfx::FormatListing(entries));
  } else if ((listed != sfx::kExitDamaged && listed != sfx::kExitTruncated) ||
             error.rfind("fuzz.exe: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
