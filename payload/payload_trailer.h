// Finding and checking the archive inside a payload: the trailer at the end of the file
// says where the tar.gz starts, how long it is and its CRC-32.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "payload/payload_format.h"
#include "platform/mapped_file.h"

namespace payload {

std::array<std::uint8_t, kTrailerSize> EncodeTrailer(const Trailer& trailer);
// False when the bytes do not start with the trailer magic.
[[nodiscard]] bool DecodeTrailer(std::span<const std::uint8_t> bytes, Trailer& trailer);

// The payload file at `path` mapped into memory, read-only, for as long as anything holds
// it; null with a message naming `name` when it cannot be opened or mapped.
std::shared_ptr<const platform::MappedFile> MapPayload(const std::string& path,
                                                       const std::string& name, std::string& error);

// Reads the trailer of the payload at `path` (called `name` in messages) and checks that the
// archive it names lies whole inside the file and matches its CRC-32. Returns kExitOk, kExitMissing
// (no trailer, or the file cannot be read), kExitTruncated (the file ends before the archive does)
// or kExitDamaged (CRC mismatch, bytes between archive and trailer); messages name the file and the
// reason.
[[nodiscard]] int LocateArchive(const std::string& path, const std::string& name, Trailer& trailer,
                                std::string& error);
// The same for a file already mapped.
[[nodiscard]] int LocateArchive(const platform::MappedFile& file, const std::string& name,
                                Trailer& trailer, std::string& error);
// LocateArchive in its two steps, so that the archive can be inflated while its CRC-32 is
// checked: FindArchive reads and checks the trailer, CheckArchive compares the CRC-32.
[[nodiscard]] int FindArchive(const platform::MappedFile& file, const std::string& name,
                              Trailer& trailer, std::string& error);
[[nodiscard]] int CheckArchive(const platform::MappedFile& file, const std::string& name,
                               const Trailer& trailer, std::string& error);

}  // namespace payload
