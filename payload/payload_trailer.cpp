// The trailer of a payload: finding and checking the archive it points at.
#include "payload/payload_trailer.h"

#include <cstring>

#include "bytes/little_endian.h"
#include "payload/crc32.h"
#include "platform/io_status.h"

namespace payload {
namespace {

using bytes::ReadLittleEndian;
using bytes::WriteLittleEndian;

// The words that go between the name and the system's reason in MapPayload's message. kMap leaves
// the switch for the last return, so a value outside the three steps would still get a text.
const char* Doing(platform::MappedFile::Step step) {
  switch (step) {
    case platform::MappedFile::Step::kOpen:
      return "cannot open: ";
    case platform::MappedFile::Step::kSize:
      return "cannot tell its size: ";
    case platform::MappedFile::Step::kMap:
      break;
  }
  return "cannot read: ";
}

}  // namespace

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const Trailer& trailer) {
  std::array<std::uint8_t, kTrailerSize> out{};
  // The magic has no terminating zero, so sizeof is 8 and it fills bytes 0 to 7, right up to the
  // offset field.
  std::memcpy(out.data(), kTrailerMagic, sizeof kTrailerMagic);
  WriteLittleEndian(out.data() + 8, trailer.archive_offset, 8);
  WriteLittleEndian(out.data() + 16, trailer.archive_length, 4);
  WriteLittleEndian(out.data() + 20, trailer.archive_crc32, 4);
  return out;
}

bool DecodeTrailer(std::span<const std::uint8_t> bytes, Trailer& trailer) {
  // Must come first: the compare and the reads below reach up to byte 23. On either false return
  // `trailer` is left as it was.
  if (bytes.size() < kTrailerSize) return false;
  if (std::memcmp(bytes.data(), kTrailerMagic, sizeof kTrailerMagic) != 0) return false;
  trailer.archive_offset = ReadLittleEndian(bytes.data() + 8, 8);
  trailer.archive_length = static_cast<std::uint32_t>(ReadLittleEndian(bytes.data() + 16, 4));
  trailer.archive_crc32 = static_cast<std::uint32_t>(ReadLittleEndian(bytes.data() + 20, 4));
  return true;
}

std::shared_ptr<const platform::MappedFile> MapPayload(const std::string& path,
                                                       const std::string& name,
                                                       std::string& error) {
  platform::MappedFile::Failure failure;
  auto file = platform::MappedFile::Map(path, failure);
  if (!file)
    error = name + ": " + Doing(failure.step) + platform::SystemErrorText((failure.status).code);
  return file;
}

int LocateArchive(const std::string& path, const std::string& name, Trailer& trailer,
                  std::string& error) {
  // The mapping may end with this call; `trailer` holds plain numbers, not pointers into it.
  const auto file = MapPayload(path, name, error);
  if (!file) return kExitMissing;
  return LocateArchive(*file, name, trailer, error);
}

int LocateArchive(const platform::MappedFile& file, const std::string& name, Trailer& trailer,
                  std::string& error) {
  const int status = FindArchive(file, name, trailer, error);
  // The CRC-32 is computed only once FindArchive has shown that the range lies inside the file.
  return status != kExitOk ? status : CheckArchive(file, name, trailer, error);
}

int FindArchive(const platform::MappedFile& file, const std::string& name, Trailer& trailer,
                std::string& error) {
  const std::span<const std::uint8_t> bytes = file.Bytes();
  const std::uint64_t size = bytes.size();
  // The size is tested first because size - kTrailerSize would wrap round for a shorter file.
  if (size < kTrailerSize || !DecodeTrailer(bytes.subspan(size - kTrailerSize), trailer)) {
    error = name + ": no archive: the file does not end with a payload trailer";
    return kExitMissing;
  }
  const std::uint64_t room = size - kTrailerSize;
  // Subtracting instead of adding offset and length keeps a huge offset from wrapping past the
  // check; the first test ensures that room - archive_offset is not negative. In a file of 1024
  // bytes room is 1000: offset 600 with length 500 fails, as only 400 bytes are left.
  if (trailer.archive_offset > room || trailer.archive_length > room - trailer.archive_offset) {
    error = name + ": the archive ends early: the trailer names " +
            std::to_string(trailer.archive_length) + " bytes from offset " +
            std::to_string(trailer.archive_offset) + ", the file holds " + std::to_string(room) +
            " bytes before its trailer";
    return kExitTruncated;
  }
  // The sum cannot overflow here, being at most room. With room 1000, offset 600 and length 390,
  // 10 bytes are unexpected.
  if (trailer.archive_offset + trailer.archive_length != room) {
    error = name +
            ": damaged: " + std::to_string(room - trailer.archive_offset - trailer.archive_length) +
            " unexpected bytes between the archive and the trailer";
    return kExitDamaged;
  }
  return kExitOk;
}

// `trailer` must have passed FindArchive for this same file: subspan does not check its bounds.
int CheckArchive(const platform::MappedFile& file, const std::string& name, const Trailer& trailer,
                 std::string& error) {
  // The whole archive is checked before anything is written.
  if (Crc32(0, file.Bytes().subspan(trailer.archive_offset, trailer.archive_length)) !=
      trailer.archive_crc32) {
    error = name + ": damaged archive: CRC-32 mismatch";
    return kExitDamaged;
  }
  return kExitOk;
}

}  // namespace payload
