// Feeds arbitrary files to the payload reader: the trailer is found or refused with a
// payload status, an accepted trailer names an archive that lies whole inside the file,
// and whatever archive it names is listed or refused without reading outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_file.h"
#include "tools/sfx/payload_listing.h"
#include "tools/sfx/payload_trailer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  file.Fill(data, size);

  sfx::Trailer decoded;
  if (size >= sfx::kTrailerSize &&
      sfx::DecodeTrailer(std::span(data + size - sfx::kTrailerSize, sfx::kTrailerSize), decoded)) {
    const auto encoded = sfx::EncodeTrailer(decoded);
    sfx::Trailer again;
    if (!sfx::DecodeTrailer(encoded, again) || again.archive_offset != decoded.archive_offset ||
        again.archive_length != decoded.archive_length ||
        again.archive_crc32 != decoded.archive_crc32) {
      std::abort();
    }
  }

  sfx::Trailer trailer;
  std::string error;
  const int located = sfx::LocateArchive(file.Path(), "fuzz.exe", trailer, error);
  if (located != sfx::kExitOk) {
    if (error.rfind("fuzz.exe: ", 0) != 0) std::abort();
    return 0;
  }
  if (trailer.archive_offset + trailer.archive_length + sfx::kTrailerSize != size) std::abort();

  int status = 0;
  auto source = sfx::ArchiveSource::Open(file.Path(), "fuzz.exe", trailer, status, error);
  if (!source) return 0;
  std::vector<sfx::PackedEntry> entries;
  if (sfx::ReadEntries(*source, "fuzz.exe", entries, error) == sfx::kExitOk) {
    static_cast<void>(sfx::FormatListing(entries));
  }
  return 0;
}
