/*
 * Turns the raw bytes of the data file's header and disk records into usable values and back. The
 * terminator test and the terminator repair name the same text fields for each struct, so a field
 * added to a struct belongs in both of its functions.
 */
#include "records/records.h"

#include "bytes/little_endian.h"

namespace records {

std::uint32_t ReadUint32LE(const std::uint8_t* bytes) { return bytes::ReadLE32(bytes); }

void WriteUint32LE(std::uint8_t* bytes, std::uint32_t value) {
  bytes::WriteLittleEndian(bytes, value, 4);
}

std::uint32_t PayloadSize(const DiskRecord& record) {
  return ReadUint32LE(record.PayloadSizeBytes);
}

void SetPayloadSize(DiskRecord& record, std::uint32_t size) {
  WriteUint32LE(record.PayloadSizeBytes, size);
}

namespace {

template <std::size_t N>
bool Terminated(const char (&field)[N]) {
  // FieldText stops at the field's end, so a length of N means no terminator was found: six
  // characters in the 6-byte DateCode give 6, five give 5.
  return FieldText(field).size() < N;
}

template <std::size_t N>
void Terminate(char (&field)[N]) {
  // A text that filled the whole field loses its last character; a shorter one reads as before.
  field[N - 1] = '\0';
}

}  // namespace

bool TextsTerminated(const DescriptionHeader& h) {
  return Terminated(h.ExeName) && Terminated(h.Version) && Terminated(h.ProductTitle) &&
         Terminated(h.LongDescription) && Terminated(h.CopyrightLine) && Terminated(h.LabelNote) &&
         Terminated(h.DateCode) && Terminated(h.LangCode) && Terminated(h.InstallFile) &&
         Terminated(h.ReadmeFile) && Terminated(h.DftDstPath);
}

bool TextsTerminated(const DiskRecord& r) {
  return Terminated(r.FileName) && Terminated(r.DstSubDir) && Terminated(r.Label) &&
         Terminated(r.Title) && Terminated(r.SubTitle) && Terminated(r.DiskRef);
}

void TerminateTexts(DescriptionHeader& h) {
  Terminate(h.ExeName);
  Terminate(h.Version);
  Terminate(h.ProductTitle);
  Terminate(h.LongDescription);
  Terminate(h.CopyrightLine);
  Terminate(h.LabelNote);
  Terminate(h.DateCode);
  Terminate(h.LangCode);
  Terminate(h.InstallFile);
  Terminate(h.ReadmeFile);
  Terminate(h.DftDstPath);
}

void TerminateTexts(DiskRecord& r) {
  Terminate(r.FileName);
  Terminate(r.DstSubDir);
  Terminate(r.Label);
  Terminate(r.Title);
  Terminate(r.SubTitle);
  Terminate(r.DiskRef);
}

std::uint64_t DataLengthFor(int disks, std::uint64_t payload_bytes) {
  // Two disks with 1000 payload bytes give 2092 + 2784 + 1000 + 8 = 5884.
  return kFirstRecordOffset + kDiskRecordSize * static_cast<std::uint64_t>(disks) + payload_bytes +
         kTrailerSize;
}

}  // namespace records
