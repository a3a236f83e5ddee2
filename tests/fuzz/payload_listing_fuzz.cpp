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

#include "payload/archive_source.h"
#include "payload/crc32.h"
#include "payload/payload_listing.h"
#include "payload/payload_trailer.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

constexpr char kStub[] = "stub";  // stands for the extractor program before the archive

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  const std::span<const std::uint8_t> archive(data, size);
  payload::Trailer trailer;
  trailer.archive_offset = sizeof kStub - 1;
  trailer.archive_length = static_cast<std::uint32_t>(size);
  trailer.archive_crc32 = payload::Crc32(0, archive);
  const auto encoded = payload::EncodeTrailer(trailer);
  std::vector<std::uint8_t> payload(kStub, kStub + trailer.archive_offset);
  payload.insert(payload.end(), archive.begin(), archive.end());
  payload.insert(payload.end(), encoded.begin(), encoded.end());
  file.Fill(payload.data(), payload.size());

  payload::Trailer located;
  std::string error;
  if (payload::LocateArchive(file.Path(), "fuzz.exe", located, error) != payload::kExitOk)
    std::abort();
  int status = 0;
  auto source = payload::ArchiveSource::Open(file.Path(), "fuzz.exe", located, status, error);
  if (!source) {
    if (status != payload::kExitDamaged && status != payload::kExitTruncated) std::abort();
    if (error.rfind("fuzz.exe: ", 0) != 0) std::abort();
    return 0;
  }
  std::vector<payload::PackedEntry> entries;
  const int listed = payload::ReadEntries(*source, "fuzz.exe", entries, error);
  if (listed == payload::kExitOk) {
    static_cast<void>(payload::FormatListing(entries));
  } else if ((listed != payload::kExitDamaged && listed != payload::kExitTruncated) ||
             error.rfind("fuzz.exe: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
