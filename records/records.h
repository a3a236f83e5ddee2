// The data file appended to the program file, byte for byte:
//   "EX01", DescriptionHeader (2088), DiskRecord (1392) per disk, the payloads back to
//   back, then the trailer "EX01" and DataLength (uint32, the whole data file's size).
// Integers are little-endian; texts are NUL-terminated inside their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace records {

inline constexpr char kSignature[4] = {'E', 'X', '0', '1'};
inline constexpr std::size_t kSignatureSize = 4;
inline constexpr std::size_t kHeaderSize = 2088;
inline constexpr std::size_t kDiskRecordSize = 1392;
inline constexpr std::size_t kTrailerSize = 8;
inline constexpr std::size_t kFirstRecordOffset = kSignatureSize + kHeaderSize;  // 2092
inline constexpr int kMaxDisks = 15;

inline constexpr std::uint8_t kFlagUnused0 = 0x01;  // set in this build, no effect
inline constexpr std::uint8_t kFlagHDDCopy = 0x02;
inline constexpr std::uint8_t kDiskNumberMask = 0x0F;
inline constexpr std::uint8_t kBootable = 0x10;

// Field widths include the terminator: the longest usable text is one shorter.
struct DescriptionHeader {
  char ExeName[257];
  char Version[33];
  char ProductTitle[33];
  char LongDescription[98];
  char CopyrightLine[74];
  char LabelNote[147];
  char DateCode[6];
  char LangCode[4];
  std::uint8_t NbDisks;
  std::uint8_t Flags;
  char InstallFile[513];
  char ReadmeFile[513];
  char DftDstPath[408];
};
static_assert(sizeof(DescriptionHeader) == kHeaderSize);

struct DiskRecord {
  char FileName[513];
  std::uint8_t DiskId;
  std::uint8_t PayloadSizeBytes[4];  // uint32 little-endian, unaligned
  char DstSubDir[261];
  char Label[513];
  char Title[33];
  char SubTitle[33];
  char DiskRef[33];
  std::uint8_t Unused;
};
static_assert(sizeof(DiskRecord) == kDiskRecordSize);

inline bool HDDCopy(const DescriptionHeader& header) { return header.Flags & kFlagHDDCopy; }
inline int DiskNumber(const DiskRecord& record) { return record.DiskId & kDiskNumberMask; }
inline bool Bootable(const DiskRecord& record) { return record.DiskId & kBootable; }
std::uint32_t PayloadSize(const DiskRecord& record);
void SetPayloadSize(DiskRecord& record, std::uint32_t size);

std::uint32_t ReadUint32LE(const std::uint8_t* bytes);
void WriteUint32LE(std::uint8_t* bytes, std::uint32_t value);

// The text of a field: up to its terminator, or the whole field when it has none.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return {field, n};
}
// Stores text with its terminator; false (field unchanged) when it does not fit.
template <std::size_t N>
bool SetFieldText(char (&field)[N], std::string_view text) {
  if (text.size() + 1 > N) return false;
  for (std::size_t i = 0; i < N; ++i) field[i] = i < text.size() ? text[i] : '\0';
  return true;
}
// True when every text field of the record holds its terminator.
bool TextsTerminated(const DescriptionHeader& header);
bool TextsTerminated(const DiskRecord& record);
// Forces a terminator into the last byte of every text field, so that a field read from a
// hand-made file can always be used as a C text.
void TerminateTexts(DescriptionHeader& header);
void TerminateTexts(DiskRecord& record);

// DataLength of a data file with these disks: 4 + 2088 + 1392 N + payloads + 8.
std::uint64_t DataLengthFor(int disks, std::uint64_t payload_bytes);

}  // namespace records
