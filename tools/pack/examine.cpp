/*
 * Prints what the data file at the end of a built program holds and checks it for consistency.
 * Inspect loads the whole file, has ParseDataFile locate the data file, then shows the header and
 * each disk's record and payload through one Report. The Report writes fields as they come but
 * keeps problems back until Finish, which lists them and gives the return value. A file that
 * cannot be opened or has no usable data file ends earlier, with a message on the error stream
 * instead.
 */
#include "tools/pack/examine.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "datafile/parse.h"
#include "datafile/records.h"
#include "platform/fat12.h"
#include "tools/pack/description.h"
#include "tools/pack/temp_path.h"
#include "tools/sfx/payload_format.h"
#include "tools/sfx/payload_writer.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A field's text in double quotes, bytes outside printable ASCII as \xNN; a field without
// a terminator is shown whole.
template <std::size_t N>
std::string Quoted(const char (&field)[N]) {
  std::string out = "\"";
  for (char ch : datafile::FieldText(field)) {
    // Plain char may be signed; without the cast a byte such as 0x82 would be negative, fail the
    // range tests for the wrong reason and be printed as FFFFFF82 instead of 82.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// Counts on FieldText giving all N bytes when no terminator is found: a text of N - 1 bytes still
// leaves room for one, a text of N bytes does not.
template <std::size_t N>
bool Terminated(const char (&field)[N]) {
  return datafile::FieldText(field).size() < N;
}

// Problems do not stop the listing; they are collected in the order found and printed after it.
// Text adds one by itself for a field without a terminator, so callers need not check for that.
class Report {
 public:
  explicit Report(std::ostream& out) : out_(out) {}
  template <std::size_t N>
  void Text(const char* name, const char (&field)[N], const std::string& where) {
    out_ << "  " << Pad(name) << Quoted(field) << '\n';
    if (!Terminated(field))
      Problem(where + name + ": no terminator inside its " + std::to_string(N) + "-byte field");
  }
  void Value(const char* name, const std::string& value) { out_ << "  " << Pad(name) << value << '\n'; }
  void Line(const std::string& line) { out_ << line << '\n'; }
  void Problem(const std::string& what) { problems_.push_back(what); }
  // To be called once, last: the value is what Inspect returns, 0 without problems and 1 with
  // some.
  int Finish() {
    if (problems_.empty()) {
      out_ << "All checks passed.\n";
      return 0;
    }
    for (const auto& p : problems_) out_ << "PROBLEM: " << p << '\n';
    return 1;
  }

 private:
  // Fills up to column 17 so that the values line up; a name of 17 or more characters still gets
  // one space after it.
  static std::string Pad(const char* name) {
    std::string s(name);
    s.resize(std::max<std::size_t>(s.size() + 1, 17), ' ');
    return s;
  }
  std::ostream& out_;
  std::vector<std::string> problems_;
};

// `digits` is a least width, not a limit: 5 gives 0x05 and 0x1234 keeps its four digits. The
// longest result, 16 digits with the prefix and terminator, takes 19 bytes of the buffer.
std::string Hex(std::uint64_t value, int digits = 2) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// Lists a payload built by quenby-sfx; a ready-made extractor of another kind is only
// named, since the program never looks inside a payload.
void ListFiles(const Bytes& bytes, std::uint64_t at, std::uint32_t size, int disk,
               const fs::path& scratch, Report& report) {
  // The size is tested first, so that the subtraction cannot point before the payload. The caller
  // must already have made sure that at + size lies within the bytes.
  if (size < sfx::kTrailerSize ||
      std::memcmp(&bytes[at + size - sfx::kTrailerSize], sfx::kTrailerMagic, sizeof sfx::kTrailerMagic) != 0) {
    report.Line("  Files            (not a packed payload; not listed)");
    return;
  }
  const fs::path path = scratch / ("disk" + std::to_string(disk));
  {
    // ListPayload reads from a path, not from memory, hence the copy. The enclosing block closes
    // the stream, which flushes it, before the copy is opened again.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&bytes[at]), size);
    if (!out) {
      report.Problem("disk " + std::to_string(disk) + ": " + path.string() + ": cannot be written");
      return;
    }
  }
  std::vector<sfx::PackedEntry> entries;
  std::string error;
  // A payload that cannot be listed is a problem of this disk only; Inspect goes on with the next
  // one.
  if (!sfx::ListPayload(path.string(), entries, error)) {
    report.Problem("disk " + std::to_string(disk) + ": damaged payload: " + error);
    return;
  }
  report.Line("  Files            " + std::to_string(entries.size()) + " entries");
  for (const auto& e : entries)
    report.Line("    " + e.path + (e.directory ? "/" : "  " + std::to_string(e.size)));
}

void ShowHeader(const datafile::DescriptionHeader& h, Report& r) {
  r.Line("Header");
  r.Text("ExeName", h.ExeName, "");
  r.Text("Version", h.Version, "");
  r.Text("ProductTitle", h.ProductTitle, "");
  r.Text("LongDescription", h.LongDescription, "");
  r.Text("CopyrightLine", h.CopyrightLine, "");
  r.Text("LabelNote", h.LabelNote, "");
  r.Text("DateCode", h.DateCode, "");
  r.Text("LangCode", h.LangCode, "");
  r.Value("NbDisks", std::to_string(h.NbDisks));
  r.Value("Flags", Hex(h.Flags) + (datafile::HDDCopy(h) ? " (HDDCopy)" : ""));
  r.Text("InstallFile", h.InstallFile, "");
  r.Text("ReadmeFile", h.ReadmeFile, "");
  r.Text("DftDstPath", h.DftDstPath, "");
}

}  // namespace

int Inspect(const std::string& file, std::ostream& out, std::ostream& err) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err << file << ": cannot be opened: " << std::strerror(errno) << '\n';
    return 1;
  }
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    err << file << ": cannot be read\n";
    return 1;
  }

  Report report(out);
  const datafile::ParsedDataFile parsed = datafile::ParseDataFile(bytes);
  // These two failures leave no start offset to work from, so nothing is listed. Other outcomes go
  // on, and the checks below report what is wrong.
  switch (parsed.failure) {
    case datafile::kInvalidSignature:
      err << file << ": no data file: the last 8 bytes are not an \"EX01\" trailer\n";
      return 1;
    case datafile::kCrossMatch:
      err << file << ": the data file is not valid: DataLength " << parsed.data_length
          << " does not lead to the leading signature or is too small for the header and its records\n";
      return 1;
    default:
      break;
  }

  const std::uint64_t start = static_cast<std::uint64_t>(parsed.start);
  report.Line(file + ": " + std::to_string(bytes.size()) + " bytes, data file at offset " +
              std::to_string(start) + ", DataLength " + std::to_string(parsed.data_length));
  // The fields as stored, before the reader forces terminators into them.
  datafile::DescriptionHeader header;
  // Copied rather than reached through a cast pointer, since the data file can start at an offset
  // that does not suit the struct's alignment.
  std::memcpy(&header, &bytes[start + datafile::kSignatureSize], sizeof header);
  ShowHeader(header, report);
  if (header.NbDisks > datafile::kMaxDisks)
    report.Problem("NbDisks is " + std::to_string(header.NbDisks) + ", at most " +
                   std::to_string(datafile::kMaxDisks));

  // NbDisks may claim more disks than the parser returned records for; only those returned are
  // shown. The payloads still start after as many records as NbDisks claims, hence the full count
  // in payload_at.
  const int shown = std::min<int>(header.NbDisks, static_cast<int>(parsed.records.size()));
  std::uint64_t payload_at = start + datafile::kFirstRecordOffset +
                             datafile::kDiskRecordSize * std::uint64_t{header.NbDisks};
  const std::uint64_t trailer_at = bytes.size() - datafile::kTrailerSize;
  std::uint64_t payload_total = 0;
  // Payloads are listed from copies in a scratch directory, removed at the end.
  std::error_code ec;
  TempPath scratch;
  bool made_scratch = false;
  std::string scratch_error;
  for (int k = 1; k <= shown; ++k) {
    datafile::DiskRecord record;
    // Disks count from 1 but records from 0: disk 1 is at kFirstRecordOffset, disk 2 one record
    // size further.
    const std::uint64_t record_at = start + datafile::kFirstRecordOffset + datafile::kDiskRecordSize * (k - 1);
    std::memcpy(&record, &bytes[record_at], sizeof record);
    const std::string where = "disk " + std::to_string(k) + " ";
    const std::uint32_t size = datafile::PayloadSize(record);
    report.Line("Disk " + std::to_string(k) + " (record at offset " + Hex(record_at - start) + ")");
    report.Text("FileName", record.FileName, where);
    report.Value("DiskId", Hex(record.DiskId) + " (disk " + std::to_string(datafile::DiskNumber(record)) +
                               (datafile::Bootable(record) ? ", Bootable)" : ")"));
    report.Value("PayloadSize", std::to_string(size) + " (at data file offset " +
                                    std::to_string(payload_at - start) + ")");
    report.Text("DstSubDir", record.DstSubDir, where);
    report.Text("Label", record.Label, where);
    report.Text("Title", record.Title, where);
    report.Text("SubTitle", record.SubTitle, where);
    report.Text("DiskRef", record.DiskRef, where);
    // Record k must carry disk number k: a second record numbered 3 is reported here, though the
    // listing continues.
    if (datafile::DiskNumber(record) != k)
      report.Problem(where + "DiskId: disk number " + std::to_string(datafile::DiskNumber(record)) +
                     " out of order; the program stops here");
    if (!platform::fat12::IsValidShortName(datafile::FieldText(record.FileName)))
      report.Problem(where + "FileName: not a valid 8.3 file name");
    // A label without a terminator has already been reported by Text, so its contents are not
    // judged as well.
    if (std::string reason; Terminated(record.Label) && !IsValidLabel(datafile::FieldText(record.Label), reason))
      report.Problem(where + "Label: " + reason);
    payload_total += size;
    // The sum is made in 64 bits, so a large 32-bit size cannot wrap and pass. ListFiles relies on
    // this test for its bounds.
    if (payload_at + size > trailer_at) {
      report.Problem(where + "PayloadSize: the payload runs past the end of the data file");
    } else {
      // The directory is made for the first payload that needs it. After a failure scratch_error
      // stays set, so it is not tried again and each later disk reports the same reason.
      if (!made_scratch && scratch_error.empty())
        made_scratch = scratch.MakeDirectory(fs::temp_directory_path(ec), "quenby-inspect", scratch_error);
      if (made_scratch) ListFiles(bytes, payload_at, size, k, scratch.path(), report);
      else report.Problem(where + "payload not listed: " + scratch_error);
    }
    // Records hold sizes but no offsets; each payload follows the one before. With sizes 1000 and
    // 500 the second starts 1000 bytes after the first. The step is taken even past the end, so
    // later payloads are reported too.
    payload_at += size;
  }

  // The sum of the payload sizes is complete only when every disk claimed was shown; otherwise the
  // comparison would mean nothing.
  if (shown == header.NbDisks) {
    const std::uint64_t expected = datafile::DataLengthFor(header.NbDisks, payload_total);
    if (expected != parsed.data_length)
      report.Problem("DataLength is " + std::to_string(parsed.data_length) + ", the records and payloads make " +
                     std::to_string(expected));
  }
  return report.Finish();
}

}  // namespace pack
