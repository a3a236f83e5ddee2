// A payload: the quenby-sfx stub, then a tar.gz of one disk's files, then this trailer.
// The stub finds its archive from the end of its own file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace payload {

inline constexpr char kTrailerMagic[8] = {'Q', 'S', 'F', 'X', 'P', 'K', '0', '1'};
inline constexpr std::size_t kTrailerSize = 24;

// Little-endian on disk: magic[8], archive offset (uint64), archive length (uint32),
// CRC-32 of the archive bytes (uint32).
struct Trailer {
  std::uint64_t archive_offset = 0;
  std::uint32_t archive_length = 0;
  std::uint32_t archive_crc32 = 0;
};

// Exit statuses of a payload.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDamaged = 3;       // archive damaged or CRC mismatch
inline constexpr int kExitMissing = 9;       // no archive behind the stub
inline constexpr int kExitBadOptions = 10;   // bad command line
inline constexpr int kExitRefused = 11;      // an entry that escapes the destination
inline constexpr int kExitWriteFailed = 12;  // any other write failure
inline constexpr int kExitFull = 50;         // destination full
inline constexpr int kExitTruncated = 51;    // archive ends early

}  // namespace payload
