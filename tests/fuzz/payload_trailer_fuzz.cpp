// Feeds arbitrary files to the payload reader: the trailer is found or refused with a
// payload status, an accepted trailer names an archive that lies whole inside the file,
// and whatever archive it names is listed or refused without reading outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "payload/archive_source.h"
#include "payload/payload_listing.h"
#include "payload/payload_trailer.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  file.Fill(data, size);

  payload::Trailer decoded;
  if (size >= payload::kTrailerSize &&
      payload::DecodeTrailer(std::span(data + size - payload::kTrailerSize, payload::kTrailerSize),
                             decoded)) {
    const auto encoded = payload::EncodeTrailer(decoded);
    payload::Trailer again;
    if (!payload::DecodeTrailer(encoded, again) || again.archive_offset != decoded.archive_offset ||
        again.archive_length != decoded.archive_length ||
        again.archive_crc32 != decoded.archive_crc32) {
      std::abort();
    }
  }

  payload::Trailer trailer;
  std::string error;
  const int located = payload::LocateArchive(file.Path(), "fuzz.exe", trailer, error);
  if (located != payload::kExitOk) {
    if (error.rfind("fuzz.exe: ", 0) != 0) std::abort();
    return 0;
  }
  if (trailer.archive_offset + trailer.archive_length + payload::kTrailerSize != size) std::abort();

  int status = 0;
  auto source = payload::ArchiveSource::Open(file.Path(), "fuzz.exe", trailer, status, error);
  if (!source) return 0;
  std::vector<payload::PackedEntry> entries;
  if (payload::ReadEntries(*source, "fuzz.exe", entries, error) == payload::kExitOk) {
    static_cast<void>(payload::FormatListing(entries));
  }
  return 0;
}
