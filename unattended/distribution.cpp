/*
 * Turns a built distribution program into a Distribution and gathers what is wrong with it as
 * lines of text. LoadDistribution takes the whole file into memory, lets the records parser find
 * the data file, then walks the disk records and the payloads that follow them. A file that cannot
 * be read or has no usable data file ends the load; later findings go to `problems` and the walk
 * goes on. Damaged archives and entries too large for a diskette are counted in archive_problems
 * as well, which is how Structural() tells them apart. Packed payloads are checked through
 * temporary copies, because the archive reader works on a path.
 */
#include "unattended/distribution.h"
#include "unattended/messages.h"

#include <cstring>
#include <filesystem>

#include "fat12/fat12.h"
#include "payload/archive_source.h"
#include "payload/payload_format.h"
#include "payload/payload_listing.h"
#include "payload/payload_trailer.h"
#include "platform/io_status.h"
#include "platform/stdio_file.h"
#include "records/parse.h"
#include "termcodec/shown_text.h"
#include "unattended/temp_path.h"
#include "unattended/volume_label.h"

namespace unattended {

namespace fs = std::filesystem;

namespace {

// A field has its terminator when its text is shorter than the field: in a 13-byte field, 12
// characters pass and 13 do not. This only works on fields copied as stored, not on ones where a
// terminator was forced in.
template <std::size_t N>
bool Terminated(const char (&field)[N]) {
  return records::FieldText(field).size() < N;
}

// N is deduced from the array itself, so the size in the message follows the record's declaration.
// `where` is empty for header fields and "disk K " for those of a record.
template <std::size_t N>
void CheckTerminated(const char* name, const char (&field)[N], const std::string& where,
                     std::vector<std::string>& problems) {
  if (!Terminated(field))
    problems.push_back(where + name + ": no terminator inside its " + std::to_string(N) +
                       "-byte field");
}

// Reports and never stops: a NbDisks above the limit is still carried in the header, and
// LoadDistribution bounds its loop by the records actually parsed.
void CheckHeader(const records::DescriptionHeader& h, std::vector<std::string>& problems) {
  CheckTerminated("ExeName", h.ExeName, "", problems);
  CheckTerminated("Version", h.Version, "", problems);
  CheckTerminated("ProductTitle", h.ProductTitle, "", problems);
  CheckTerminated("LongDescription", h.LongDescription, "", problems);
  CheckTerminated("CopyrightLine", h.CopyrightLine, "", problems);
  CheckTerminated("LabelNote", h.LabelNote, "", problems);
  CheckTerminated("DateCode", h.DateCode, "", problems);
  CheckTerminated("LangCode", h.LangCode, "", problems);
  CheckTerminated("InstallFile", h.InstallFile, "", problems);
  CheckTerminated("ReadmeFile", h.ReadmeFile, "", problems);
  CheckTerminated("DftDstPath", h.DftDstPath, "", problems);
  if (h.NbDisks > records::kMaxDisks)
    problems.push_back("NbDisks is " + std::to_string(h.NbDisks) + ", at most " +
                       std::to_string(records::kMaxDisks));
}

// disk.number is the record's position, set by the caller before this call; the number stored in
// the record must equal it. The third record with a stored number of 4 is reported as out of
// order.
void CheckRecord(const DiskView& disk, std::vector<std::string>& problems) {
  const records::DiskRecord& r = disk.record;
  const std::string where = "disk " + std::to_string(disk.number) + " ";
  CheckTerminated("FileName", r.FileName, where, problems);
  CheckTerminated("DstSubDir", r.DstSubDir, where, problems);
  CheckTerminated("Label", r.Label, where, problems);
  CheckTerminated("Title", r.Title, where, problems);
  CheckTerminated("SubTitle", r.SubTitle, where, problems);
  CheckTerminated("DiskRef", r.DiskRef, where, problems);
  if (records::DiskNumber(r) != disk.number)
    problems.push_back(where + "DiskId: disk number " + std::to_string(records::DiskNumber(r)) +
                       " out of order; the program stops here");
  if (!fat12::IsValidShortName(records::FieldText(r.FileName)))
    problems.push_back(where + "FileName: not a valid 8.3 file name");
  // The label rules are applied only to a terminated label, so a missing terminator is reported
  // once and not again as a bad label.
  if (std::string reason; Terminated(r.Label) && !IsValidLabel(records::FieldText(r.Label), reason))
    problems.push_back(where + "Label: " + reason);
}

// The magic opens the trailer, which is the last kTrailerSize bytes of the payload. The size is
// tested first because the subtraction would otherwise point before the payload's start.
bool IsPacked(std::span<const std::uint8_t> payload) {
  return payload.size() >= payload::kTrailerSize &&
         std::memcmp(payload.data() + payload.size() - payload::kTrailerSize,
                     payload::kTrailerMagic, sizeof payload::kTrailerMagic) == 0;
}

// A refusal only for want of room on a diskette.
bool DisketteFullOnly(const payload::EntryRefusal& refusal) {
  return refusal.status == payload::kExitFull && !refusal.every_destination;
}

// Reads the archive of the packed payload at `path` (called `name`): its CRC-32, then
// every entry, listed in `entries` and given the stub's own checks (the reasons of the
// refusals in `refusals`), its folders following `names`. A payload status, with `error`
// when not kExitOk.
int ReadPayload(const std::string& path, const std::string& name, payload::NameRules names,
                std::uint32_t& crc32, std::vector<payload::PackedEntry>& entries,
                std::vector<payload::EntryRefusal>& refusals, std::string& error) {
  payload::Trailer trailer;
  int status = payload::LocateArchive(path, name, trailer, error);
  // Copied before the status is tested, so the caller gets the trailer's CRC-32 field even when
  // the archive is then refused.
  crc32 = trailer.archive_crc32;
  if (status != payload::kExitOk) return status;
  // A null source means that Open has put the reason in `status` and `error`, so both are passed
  // on unchanged.
  const auto source = payload::ArchiveSource::Open(path, name, trailer, status, error);
  if (!source) return status;
  return payload::ReadAndCheckEntries(*source, name, names, entries, refusals, error);
}

// Checks the archive of a packed payload (its CRC-32, then every entry, read and given the
// stub's own entry checks) from a copy in `scratch`; messages name the payload as the
// distribution's disk, never the copy.
void CheckArchive(Distribution& d, DiskView& disk, const std::string& scratch,
                  std::vector<std::string>& problems) {
  // Two kinds of message come out of here: "not checked" when the copy could not be written, and
  // "damaged payload" when the archive itself failed. Only the second adds to archive_problems, so
  // the first makes the distribution Structural().
  const std::string where = "disk " + std::to_string(disk.number) + " ";
  std::string path, error;
  if (!WritePayloadFile(d, disk, scratch, path, error)) {
    problems.push_back(where + "payload not checked: " + error);
    return;
  }
  std::vector<payload::EntryRefusal> refusals;
  const int status = ReadPayload(path, PayloadName(d, disk), NameRulesOf(d.runtime_format),
                                 disk.archive_crc32, disk.entries, refusals, error);
  // The copy goes as soon as it has been read, whatever the status, so the scratch directory holds
  // at most one payload at a time.
  fs::remove(path);
  if (status != payload::kExitOk) {
    problems.push_back(where + "damaged payload: " + error);
    ++d.archive_problems;
    return;
  }
  // Set before the refusals are looked at: it says that the archive could be read in full, not
  // that an extraction would accept each entry.
  disk.archive_sound = true;
  // An extraction would stop at these. A file larger than a diskette but not than a DOS
  // file is what a ready-made payload for the hard disk copy may carry: the builder takes
  // it, so it counts with the damaged archives, not as a fault of the file's making.
  for (const payload::EntryRefusal& refusal : refusals) {
    // The count must rise together with the list, since Structural() compares the two: 3 problems
    // with 3 counted is not structural, 3 with 2 counted is. An entry refused for another reason
    // is left uncounted on purpose of that comparison.
    if (DisketteFullOnly(refusal)) {
      problems.push_back(where + "payload: no diskette holds an entry: " + refusal.reason);
      ++d.archive_problems;
    } else {
      problems.push_back(where + "payload: an extraction refuses an entry: " + refusal.reason);
    }
  }
}

}  // namespace

payload::NameRules NameRulesOf(const ProgramFormat& runtime) {
  return runtime.kind == ProgramKind::kPe ? payload::NameRules::kWindows
                                          : payload::NameRules::kPosix;
}

// The span is a view into `bytes`, valid only while that vector is neither changed nor destroyed.
// Offsets are kept relative to the data file, so `start` is added here. A kOutside disk gives an
// empty span because its range would leave the buffer.
std::span<const std::uint8_t> Distribution::Payload(const DiskView& disk) const {
  if (disk.kind == PayloadKind::kOutside) return {};
  return std::span<const std::uint8_t>(bytes).subspan(start + disk.payload_offset,
                                                      disk.payload_size);
}

// Looks at the tail of the file first, and reads the archive only when the trailer magic is there.
// A file shorter than the trailer makes the seek fail and passes as another kind of payload.
bool CheckPackedPayload(const std::string& path, payload::NameRules names,
                        std::vector<std::string>& problems) {
  FilePtr in(platform::OpenStream(path, "rb"));
  std::uint8_t tail[payload::kTrailerSize];
  if (!in || std::fseek(in.get(), -static_cast<long>(sizeof tail), SEEK_END) != 0 ||
      std::fread(tail, 1, sizeof tail, in.get()) != sizeof tail || !IsPacked(tail))
    return true;  // a ready-made extractor of another kind: never looked into
  // ReadPayload fills these two for a DiskView; here they are dropped, and only the status and the
  // refusals count.
  std::uint32_t crc32 = 0;
  std::vector<payload::PackedEntry> entries;
  std::vector<payload::EntryRefusal> refusals;
  if (std::string error;
      ReadPayload(path, path, names, crc32, entries, refusals, error) != payload::kExitOk) {
    problems.push_back("damaged payload: " + error);
    return false;
  }
  // Files larger than a diskette (not than a DOS file) are carried, for the hard disk
  // copy; `images` and the diskette delivery stop at them with the full-diskette status.
  std::erase_if(refusals, DisketteFullOnly);
  for (const payload::EntryRefusal& refusal : refusals)
    problems.push_back(path + ": an extraction refuses an entry: " + refusal.reason +
                       "; rename or remove it and pack the payload again");
  // True only when nothing is left after the diskette-size refusals were taken out; otherwise
  // `problems` has one line for each remaining refusal.
  return refusals.empty();
}

bool ReadFileFormat(const std::string& path, ProgramFormat& format, std::string& error) {
  FilePtr in(platform::OpenStream(path, "rb"));
  std::uint8_t head[kProgramHeadSize] = {};
  if (!in) {
    error = path + ": cannot be read: " + platform::LastLibraryFailure().message;
    return false;
  }
  // A file shorter than the buffer is no error: `got` limits what ReadProgramFormat sees, and
  // ferror tells a failed read from a plain end of file.
  const std::size_t got = std::fread(head, 1, sizeof head, in.get());
  if (std::ferror(in.get())) {
    error = path + ": cannot be read: " + platform::LastLibraryFailure().message;
    return false;
  }
  format = ReadProgramFormat({head, got});
  return true;
}

// False has two causes, an unreadable file and a program of another system; `error` is set in
// both.
bool CheckRunsBeside(const std::string& path, const ProgramFormat& runtime, std::string& error) {
  ProgramFormat format;
  if (!ReadFileFormat(path, format, error)) return false;
  if (RunsBeside(runtime, format)) return true;
  error = path + ": " + DescribeFormat(format) + ", not a program of the runtime's system (" +
          DescribeFormat(runtime) + ")";
  return false;
}

bool LoadForCommand(const std::string& file, bool sound, Distribution& out, TextOutput& err) {
  std::string error;
  if (!LoadDistribution(file, out, error)) {
    err << Prefix() << error << '\n';
    return false;
  }
  // Damaged archives alone do not stop the command even with `sound`, because Structural() leaves
  // them out. Without `sound`, problems are not shown here, and the caller finds them in
  // out.problems.
  if (sound && out.Structural()) {
    err << Prefix() << file << ": not a sound distribution (see " << CheckCommand() << "):\n";
    for (const auto& p : out.problems) err << "  " << termcodec::ShownText(p) << '\n';
    return false;
  }
  return true;
}

std::string PayloadName(const Distribution& distribution, const DiskView& disk) {
  return distribution.file + " disk " + std::to_string(disk.number);
}

bool WritePayloadFile(const Distribution& distribution, const DiskView& disk,
                      const std::string& directory, std::string& path, std::string& error) {
  // FileName comes from the distribution and becomes part of a host path, so it is used only as a
  // terminated, valid 8.3 name. Otherwise disk 3 is written as DISK3.EXE.
  const std::string_view file_name = records::FieldText(disk.record.FileName);
  const std::string name = Terminated(disk.record.FileName) && fat12::IsValidShortName(file_name)
                               ? std::string(file_name)
                               : "DISK" + std::to_string(disk.number) + ".EXE";
  path = directory + "/" + name;
  const auto payload = distribution.Payload(disk);
  std::FILE* out = platform::OpenStream(path, "wb");
  bool written = out != nullptr;
  if (written) {
    written = std::fwrite(payload.data(), 1, payload.size(), out) == payload.size();
    // fclose stands first in the expression so that the stream is closed even after a short write.
    // Its result counts because buffered bytes may only reach the disk, and fail, at this point.
    written = std::fclose(out) == 0 && written;
  }
  std::error_code ec;
  // The payload is a program that is to be run, so failing to make it executable is treated like a
  // failed write.
  if (written) fs::permissions(path, fs::perms::owner_all, ec);
  if (!written || ec) {
    // The message is built before the remove below, which reuses `ec` and would overwrite the
    // reason. A set `ec` means that the permissions failed, otherwise the stream calls did.
    error = PayloadName(distribution, disk) +
            ": its payload cannot be written to a temporary file: " +
            (ec ? platform::SystemErrorText(ec.value()) : platform::LastLibraryFailure().message);
    fs::remove(path, ec);
    return false;
  }
  return true;
}

bool LoadDistribution(const std::string& file, Distribution& out, std::string& error) {
  // Clears results of an earlier load, so a Distribution can be used again; after a false return
  // it may be partly filled.
  out = Distribution{};
  out.file = file;
  std::error_code ec;
  // Tested before opening because on Linux a directory can be opened for reading and only the read
  // fails, which would give a less useful message.
  if (fs::is_directory(file, ec)) {
    error = file + ": is a directory, not a distribution program";
    return false;
  }
  FilePtr in(platform::OpenStream(file, "rb"));
  if (!in) {
    const platform::Result failure = platform::LastLibraryFailure();
    error = file + (failure.kind == platform::ResultKind::kNotFound
                        ? ": does not exist"
                        : std::string(": cannot be opened: ") + failure.message);
    return false;
  }
  std::uint8_t buffer[1 << 16];
  // fread returns 0 both at the end and on an error, hence the ferror test after the loop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;)
    out.bytes.insert(out.bytes.end(), buffer, buffer + n);
  if (std::ferror(in.get())) {
    error = file + ": cannot be read";
    return false;
  }
  const records::ParsedDataFile parsed = records::ParseDataFile(out.bytes);
  // These two failures leave no place to read records from, so they end the load. kBadTexts passes
  // through here and is reported after the disks, once the payload total is known.
  switch (parsed.failure) {
    case records::kInvalidSignature:
      error = file + ": no data file: the last 8 bytes are not an \"EX01\" trailer";
      return false;
    case records::kCrossMatch:
      error =
          file + ": the data file is not valid: DataLength " + std::to_string(parsed.data_length) +
          " does not lead to the leading signature or is too small for the header and its records";
      return false;
    default:
      break;
  }
  out.start = static_cast<std::uint64_t>(parsed.start);
  out.data_length = parsed.data_length;
  // The fields as stored, before the reader forces terminators into them.
  std::memcpy(&out.header, &out.bytes[out.start + records::kSignatureSize], sizeof out.header);
  // Stops at the start of the data file, so a runtime shorter than kProgramHeadSize is not judged
  // with data file bytes behind it.
  out.runtime_format = ReadProgramFormat(std::span<const std::uint8_t>(out.bytes).first(
      std::min<std::size_t>(out.start, kProgramHeadSize)));
  CheckHeader(out.header, out.problems);

  // With NbDisks 5 but only 3 records parsed, 3 disks are walked, so the copies below stay within
  // records that exist.
  const int shown = std::min<int>(out.header.NbDisks, static_cast<int>(parsed.records.size()));
  // Payloads start behind the whole record table, so this counts NbDisks records and not `shown`.
  // Like trailer_at, it is an offset from the start of the data file.
  std::uint64_t payload_at =
      records::kFirstRecordOffset + records::kDiskRecordSize * std::uint64_t{out.header.NbDisks};
  const std::uint64_t trailer_at = out.bytes.size() - records::kTrailerSize - out.start;
  std::uint64_t payload_total = 0;
  TempPath scratch;
  std::string scratch_error;
  for (int k = 1; k <= shown; ++k) {
    DiskView disk;
    disk.number = k;
    // The number is 1-based: disk 3's record lies two record sizes after the first.
    disk.record_offset = records::kFirstRecordOffset + records::kDiskRecordSize * (k - 1);
    std::memcpy(&disk.record, &out.bytes[out.start + disk.record_offset], sizeof disk.record);
    disk.payload_offset = payload_at;
    disk.payload_size = records::PayloadSize(disk.record);
    CheckRecord(disk, out.problems);
    // Payloads lie end to end, and one may touch the trailer but not enter it. The sum is 64-bit,
    // so a huge PayloadSize cannot wrap around. As payload_at only grows, the disks after one that
    // runs past are outside too.
    if (payload_at + disk.payload_size > trailer_at) {
      out.problems.push_back("disk " + std::to_string(k) +
                             " PayloadSize: the payload runs past the end of the data file");
    } else {
      // Must be set before the calls to Payload below, which returns an empty span while the kind
      // is still the default kOutside.
      disk.kind = PayloadKind::kOther;
      if (IsPacked(out.Payload(disk))) disk.kind = PayloadKind::kPacked;
      const auto payload = out.Payload(disk);
      disk.format = ReadProgramFormat(payload.first(std::min(payload.size(), kProgramHeadSize)));
      // A runtime that is no ELF or PE program (a test's stand-in) has no system to compare
      // with.
      if ((out.runtime_format.kind == ProgramKind::kElf ||
           out.runtime_format.kind == ProgramKind::kPe) &&
          !RunsBeside(out.runtime_format, disk.format))
        out.problems.push_back(
            "disk " + std::to_string(k) + " payload: " + DescribeFormat(disk.format) +
            ", not a program of the runtime's system (" + DescribeFormat(out.runtime_format) + ")");
    }
    if (disk.kind == PayloadKind::kPacked) {
      // The scratch directory is made at the first packed payload and shared by the later ones. A
      // failure leaves its text in scratch_error, which keeps the next disks from trying again
      // while each still reports that it was not checked.
      if (scratch.path().empty() && scratch_error.empty())
        // Its failure shows below: no path, and the reason in scratch_error.
        (void)scratch.MakeDirectory(fs::temp_directory_path(ec), "quenby-pack", scratch_error);
      if (!scratch.path().empty())
        CheckArchive(out, disk, scratch.path().string(), out.problems);
      else
        out.problems.push_back("disk " + std::to_string(k) +
                               " payload not checked: " + scratch_error);
    }
    // Outside payloads are added too, so the length in the messages below is the one the records
    // claim.
    payload_total += disk.payload_size;
    payload_at += disk.payload_size;
    out.disks.push_back(std::move(disk));
  }
  if (parsed.failure == records::kBadTexts) {
    // The bytes after the payloads are no sound block of the shipper's texts.
    out.problems.push_back(
        "DataLength is " + std::to_string(out.data_length) + ", the records and payloads make " +
        std::to_string(records::DataLengthFor(out.header.NbDisks, payload_total)) +
        ", and the bytes between are no sound block of the shipper's texts: " +
        parsed.texts_damage);
  } else if (shown == out.header.NbDisks) {
    out.texts = parsed.texts;
    if (out.texts.Any())
      out.texts_size = out.data_length - records::DataLengthFor(out.header.NbDisks, payload_total);
    // Where there is a block of texts, its size was taken as the remainder, so the comparison has
    // effect only without one: records and payloads making 480 against a DataLength of 500 are
    // reported.
    const std::uint64_t expected =
        records::DataLengthFor(out.header.NbDisks, payload_total) + out.texts_size;
    if (expected != out.data_length)
      out.problems.push_back("DataLength is " + std::to_string(out.data_length) +
                             ", the records and payloads make " + std::to_string(expected));
  }
  // True means that the file was read as a distribution, not that it has no faults; callers look
  // at `problems`.
  return true;
}

}  // namespace unattended
