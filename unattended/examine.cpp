/*
 * Renders one loaded Distribution as an indented text report, as a JSON document, or as bare
 * problem lines. Inspect, InspectJson and Verify start with LoadForCommand, which fills the
 * Distribution or leaves its reason on `err`, and they return 1 if it fails or if d.problems is
 * not empty. Record fields go from code page 437 to UTF-8 first; the text report then passes
 * through Lines, the JSON dump through WithoutRawControls. DisketteRoomOf feeds both reports, so
 * their diskette figures agree.
 */
#include "unattended/examine.h"
#include "unattended/messages.h"

#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "payload/diskette_room.h"
#include "payload/entry_checks.h"
#include "records/records.h"
#include "termcodec/cp437.h"
#include "termcodec/shown_text.h"
#include "unattended/distribution.h"

namespace unattended {

namespace {

// A field's text as the screen shows it, in UTF-8.
template <std::size_t N>
std::string Utf8(const char (&field)[N]) {
  // The cast to unsigned char matters where char is signed: byte 0x82 would otherwise be negative,
  // pass the test below 0x80 and go out as a raw byte, which is not valid UTF-8. ASCII bytes,
  // controls among them, are copied unchanged.
  std::string out;
  for (char ch : records::FieldText(field)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else
      out += termcodec::Cp437Glyph(c);
  }
  return out;
}

// The text in double quotes, quotes and backslashes escaped; its controls are escaped
// with every other line as it is printed (Lines).
template <std::size_t N>
std::string Quoted(const char (&field)[N]) {
  std::string out = "\"";
  for (char ch : Utf8(field)) {
    // Escaping after the conversion is sound because the bytes of a multi-byte UTF-8 character are
    // 0x80 or above and cannot equal a quote or backslash. A field C:\DEMO comes out as
    // "C:\\DEMO".
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

// The dumped JSON with DEL and the C1 controls, which JSON lets stand in a string, written
// as \u escapes too: a document sent to a terminal cannot drive it. The dump is UTF-8
// (its replace handler sees to that) and its own syntax is ASCII.
std::string WithoutRawControls(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    // A result of 0 means that no control starts at this byte. DEL is one byte long, a C1 control
    // two.
    const std::size_t control = termcodec::Utf8ControlLength(std::string_view(json).substr(i));
    // C0 bytes in the dump are its own line breaks: JSON escapes them inside strings.
    if (control == 0 || static_cast<unsigned char>(json[i]) < 0x20) {
      out += json[i++];
      continue;
    }
    const auto lead = static_cast<unsigned char>(json[i]);
    const unsigned code =
        control == 1 ? lead : static_cast<unsigned char>(json[i + 1]);  // U+0080..U+009F
    // Six characters and the terminating null need 7 bytes.
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
    i += control;
  }
  return out;
}

// `digits` is a minimum, filled with zeros: Hex(5) gives 0x05 and Hex(0x1A2B) gives 0x1A2B. A
// 64-bit value takes at most 16 digits, which the buffer holds with the prefix and the null.
std::string Hex(std::uint64_t value, int digits = 2) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// A number wider than `width` is returned whole. The size test also keeps the unsigned subtraction
// from wrapping round to a huge count of blanks.
std::string RightAligned(std::uint64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The one way to the output for the text report: what it prints goes through ShownText here, so
// callers hand over plain UTF-8. It keeps a reference, so the TextOutput must outlive it.
class Lines {
 public:
  explicit Lines(TextOutput& out) : out_(out) {}
  void Value(const char* name, const std::string& value) {
    std::string key(name);
    // Values start in one column: "ExeName", 7 characters, gets 10 blanks. A name of 17 characters
    // or more still gets one blank, so name and value never run together.
    key.resize(std::max<std::size_t>(key.size() + 1, 17), ' ');
    out_ << "  " << key << termcodec::ShownText(value) << '\n';
  }
  void Line(const std::string& line) { out_ << termcodec::ShownText(line) << '\n'; }

 private:
  TextOutput& out_;
};

void ShowHeader(const records::DescriptionHeader& h, Lines& r) {
  r.Line("Header");
  r.Value("ExeName", Quoted(h.ExeName));
  r.Value("Version", Quoted(h.Version));
  r.Value("ProductTitle", Quoted(h.ProductTitle));
  r.Value("LongDescription", Quoted(h.LongDescription));
  r.Value("CopyrightLine", Quoted(h.CopyrightLine));
  r.Value("LabelNote", Quoted(h.LabelNote));
  r.Value("DateCode", Quoted(h.DateCode));
  r.Value("LangCode", Quoted(h.LangCode));
  r.Value("NbDisks", std::to_string(h.NbDisks));
  // The raw flags stay visible next to the decoded one, so bits without a name here are not lost.
  r.Value("Flags", Hex(h.Flags) + (records::HDDCopy(h) ? " (HDDCopy)" : ""));
  r.Value("InstallFile", Quoted(h.InstallFile));
  r.Value("ReadmeFile", Quoted(h.ReadmeFile));
  r.Value("DftDstPath", Quoted(h.DftDstPath));
}

// What the disk's files take on its formatted master diskette, cluster by cluster, with
// its label; a bootable disk's system files come on top. An entry deeper than a diskette's
// directories go is refused by the entry checks and left out here.
payload::DisketteRoom DisketteRoomOf(const DiskView& disk) {
  // Its directories, one name of 8.3 and a separator each, and its own name.
  constexpr std::size_t kLongestPath = payload::kDisketteLongestDirectories + 1 + 12;
  // On a FAT diskette the volume label takes an entry of the root directory, so a label that is
  // not empty is counted as 1.
  payload::DisketteRoom room(0, records::FieldText(disk.record.Label).empty() ? 0 : 1);
  for (const auto& e : disk.entries) {
    std::string_view path = e.path;
    // Archive paths may carry a leading "./" and directories a trailing slash. Both go before the
    // length test so that they do not count against the limit: "./DOCS/" is measured and added as
    // "DOCS".
    if (path.starts_with("./")) path.remove_prefix(2);
    while (path.ends_with('/')) path.remove_suffix(1);
    // The archive's own root, "." or "./", is no entry of the diskette. The 12 in the limit is a
    // last name of 8 characters, a dot and 3 more.
    if (path.empty() || path == "." || path.size() > kLongestPath) continue;
    if (e.directory) {
      room.AddDirectory(path);
    } else {
      room.AddFile(path, e.size);
    }
  }
  return room;
}

// Fits() is judged without the system files, so a bootable disk reported here as fitting can still
// turn out too full once they are added.
void ShowDiskette(const DiskView& disk, Lines& r) {
  const payload::DisketteRoom room = DisketteRoomOf(disk);
  r.Value("Diskette", std::to_string(room.files()) + " files, " +
                          std::to_string(room.used_bytes()) + " bytes used, " +
                          std::to_string(room.free_bytes()) + " bytes free" +
                          (records::Bootable(disk.record) ? ", before the system files" : "") +
                          (room.Fits() ? "" : " (more than a 1.44 Mb diskette holds)"));
}

void ShowFiles(const DiskView& disk, Lines& r) {
  switch (disk.kind) {
    case PayloadKind::kOther:
      r.Line("  Files            (not a packed payload; not listed)");
      return;
    case PayloadKind::kOutside:
      // Nothing is said of files for this kind; Inspect leaves out its "Program" line as well.
      return;
    case PayloadKind::kPacked:
      break;
  }
  // The entries of an unsound archive are not listed in the text report. DiskJson does give them,
  // with "sound" set to false beside them.
  if (!disk.archive_sound) return;
  std::uint64_t total = 0, widest = 0;
  for (const auto& e : disk.entries) {
    total += e.size;
    widest = std::max(widest, e.size);
  }
  // The column is as wide as the larger of the total and the biggest entry. Sizes 5 and 1200 add
  // up to 1205, so the width is 4 and the 5 is printed after three blanks. Directories get blanks
  // in place of a size.
  const std::size_t width = std::to_string(std::max(widest, total)).size();
  r.Line("  Files            " + std::to_string(disk.entries.size()) + " entries, " +
         std::to_string(total) + " bytes, archive CRC-32 " + Hex(disk.archive_crc32, 8));
  for (const auto& e : disk.entries)
    r.Line("    " + (e.directory ? std::string(width, ' ') : RightAligned(e.size, width)) + "  " +
           e.path + (e.directory ? "/" : ""));
  ShowDiskette(disk, r);
}

// The same conversion as Utf8, for text of any length: every byte given is converted, without the
// FieldText step that a fixed record field needs.
std::string Utf8Text(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    const auto c = static_cast<unsigned char>(ch);
    out += c < 0x80 ? std::string(1, ch) : std::string(termcodec::Cp437Glyph(c));
  }
  return out;
}

// Only a count of exactly 1 takes the singular: "0 pages", "1 page", "2 pages".
std::string CountOf(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Which texts the shipper gave: the notice, the licence, the closing line and the title
// bar's copyright words; the others are the program's own.
void ShowTexts(const records::ShipperTexts& t, Lines& r) {
  constexpr const char* kOwn = "the program's own";
  r.Line("Texts");
  // The test is for presence, so a notice that is there but empty still counts as the shipper's,
  // with its line count. The licence has no such state: no pages means the program's own.
  r.Value("Notice", t.notice
                        ? "the shipper's, " + CountOf(records::TextLines(*t.notice).size(), "line")
                        : kOwn);
  r.Value("License", t.license_pages.empty()
                         ? kOwn
                         : "the shipper's, " + CountOf(t.license_pages.size(), "page"));
  r.Value("ClosingLine",
          t.closing_line ? "the shipper's: \"" + Utf8Text(*t.closing_line) + "\"" : kOwn);
  r.Value("TitleCopyright",
          t.title_copyright ? "the shipper's: \"" + Utf8Text(*t.title_copyright) + "\"" : kOwn);
}

nlohmann::ordered_json TextsJson(const records::ShipperTexts& t) {
  nlohmann::ordered_json j;
  // The explicit ordered_json gives both arms of the conditional one type; nullptr then converts
  // to a JSON null.
  j["Notice"] = t.notice ? nlohmann::ordered_json(Utf8Text(*t.notice)) : nullptr;
  if (t.license_pages.empty()) {
    j["License"] = nullptr;
  } else {
    nlohmann::ordered_json pages = nlohmann::ordered_json::array();
    for (const std::string& page : t.license_pages) pages.push_back(Utf8Text(page));
    j["License"] = std::move(pages);
  }
  j["ClosingLine"] = t.closing_line ? nlohmann::ordered_json(Utf8Text(*t.closing_line)) : nullptr;
  j["TitleCopyright"] =
      t.title_copyright ? nlohmann::ordered_json(Utf8Text(*t.title_copyright)) : nullptr;
  return j;
}

// The reference to an array keeps the size N in the type, which Utf8 needs; a plain pointer would
// lose it.
template <std::size_t N>
void Put(nlohmann::ordered_json& object, const char* name, const char (&field)[N]) {
  object[name] = Utf8(field);
}

// ordered_json keeps the order of insertion, so the order of these statements is the order in the
// document. It follows ShowHeader, with HDDCopy as a key of its own.
nlohmann::ordered_json HeaderJson(const records::DescriptionHeader& h) {
  nlohmann::ordered_json j;
  Put(j, "ExeName", h.ExeName);
  Put(j, "Version", h.Version);
  Put(j, "ProductTitle", h.ProductTitle);
  Put(j, "LongDescription", h.LongDescription);
  Put(j, "CopyrightLine", h.CopyrightLine);
  Put(j, "LabelNote", h.LabelNote);
  Put(j, "DateCode", h.DateCode);
  Put(j, "LangCode", h.LangCode);
  j["NbDisks"] = h.NbDisks;
  j["Flags"] = h.Flags;
  j["HDDCopy"] = records::HDDCopy(h);
  Put(j, "InstallFile", h.InstallFile);
  Put(j, "ReadmeFile", h.ReadmeFile);
  Put(j, "DftDstPath", h.DftDstPath);
  return j;
}

// The keys under "payload" depend on the kind: kOutside has only "kind", kOther adds "format", and
// kPacked adds the archive's CRC-32, "sound" and "files". "diskette" is present only for a sound
// archive, so a reader of the document must allow for its absence.
nlohmann::ordered_json DiskJson(const DiskView& disk) {
  const records::DiskRecord& r = disk.record;
  nlohmann::ordered_json j;
  j["number"] = disk.number;
  j["record_offset"] = disk.record_offset;
  Put(j, "FileName", r.FileName);
  j["DiskId"] = r.DiskId;
  j["Bootable"] = records::Bootable(r);
  j["PayloadSize"] = disk.payload_size;
  j["payload_offset"] = disk.payload_offset;
  Put(j, "DstSubDir", r.DstSubDir);
  Put(j, "Label", r.Label);
  Put(j, "Title", r.Title);
  Put(j, "SubTitle", r.SubTitle);
  Put(j, "DiskRef", r.DiskRef);
  nlohmann::ordered_json payload;
  switch (disk.kind) {
    case PayloadKind::kPacked:
      payload["kind"] = "packed";
      break;
    case PayloadKind::kOther:
      payload["kind"] = "other";
      break;
    case PayloadKind::kOutside:
      payload["kind"] = "outside";
      break;
  }
  if (disk.kind != PayloadKind::kOutside) payload["format"] = DescribeFormat(disk.format);
  if (disk.kind == PayloadKind::kPacked) {
    payload["archive_crc32"] = disk.archive_crc32;
    payload["sound"] = disk.archive_sound;
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    // A braced list of pairs that each begin with a string becomes a JSON object, so every entry
    // is an object with three keys.
    for (const auto& e : disk.entries)
      files.push_back({{"path", e.path}, {"directory", e.directory}, {"size", e.size}});
    payload["files"] = std::move(files);
    if (disk.archive_sound) {
      const payload::DisketteRoom room = DisketteRoomOf(disk);
      payload["diskette"] = {{"files", room.files()},
                             {"used_bytes", room.used_bytes()},
                             {"free_bytes", room.free_bytes()},
                             {"fits", room.Fits()}};
    }
  }
  j["payload"] = std::move(payload);
  return j;
}

}  // namespace

int Inspect(const std::string& file, TextOutput& out, TextOutput& err) {
  Distribution d;
  // A load with `sound` false can succeed and still leave findings in d.problems. They are printed
  // last, after all that could be read.
  if (!LoadForCommand(file, /*sound=*/false, d, err)) return 1;
  Lines r(out);
  r.Line(file + ": " + std::to_string(d.bytes.size()) + " bytes, data file at offset " +
         std::to_string(d.start) + ", DataLength " + std::to_string(d.data_length));
  r.Line("Runtime: " + DescribeFormat(d.runtime_format));
  r.Line(std::string("Target: ") + TargetOf(d.runtime_format));
  ShowHeader(d.header, r);
  for (const DiskView& disk : d.disks) {
    const records::DiskRecord& record = disk.record;
    r.Line("Disk " + std::to_string(disk.number) + " (record at offset " + Hex(disk.record_offset) +
           ")");
    r.Value("FileName", Quoted(record.FileName));
    r.Value("DiskId", Hex(record.DiskId) + " (disk " + std::to_string(records::DiskNumber(record)) +
                          (records::Bootable(record) ? ", Bootable)" : ")"));
    r.Value("PayloadSize", std::to_string(disk.payload_size) + " (at data file offset " +
                               std::to_string(disk.payload_offset) + ")");
    r.Value("DstSubDir", Quoted(record.DstSubDir));
    r.Value("Label", Quoted(record.Label));
    r.Value("Title", Quoted(record.Title));
    r.Value("SubTitle", Quoted(record.SubTitle));
    r.Value("DiskRef", Quoted(record.DiskRef));
    if (disk.kind != PayloadKind::kOutside) r.Value("Program", DescribeFormat(disk.format));
    ShowFiles(disk, r);
  }
  ShowTexts(d.texts, r);
  if (d.problems.empty()) {
    r.Line("All checks passed.");
    return 0;
  }
  for (const auto& p : d.problems) r.Line("PROBLEM: " + p);
  return 1;
}

// A distribution with problems still gives the whole document, with "ok" false and the findings in
// "problems"; the result is then 1 as well, so the exit status alone does not tell whether there
// is a document.
int InspectJson(const std::string& file, TextOutput& out, TextOutput& err) {
  Distribution d;
  if (!LoadForCommand(file, /*sound=*/false, d, err)) return 1;
  nlohmann::ordered_json j;
  j["file"] = file;
  j["size"] = d.bytes.size();
  j["data_offset"] = d.start;
  j["DataLength"] = d.data_length;
  j["runtime"] = {{"format", DescribeFormat(d.runtime_format)},
                  {"target", TargetOf(d.runtime_format)}};
  j["header"] = HeaderJson(d.header);
  j["disks"] = nlohmann::ordered_json::array();
  for (const DiskView& disk : d.disks) j["disks"].push_back(DiskJson(disk));
  // null for each text that is the program's own
  j["texts"] = TextsJson(d.texts);
  j["problems"] = d.problems;
  j["ok"] = d.problems.empty();
  // Names in an archive may be any bytes: those that are not UTF-8 become U+FFFD.
  out << WithoutRawControls(j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
      << '\n';
  return d.problems.empty() ? 0 : 1;
}

// Each finding is a line of its own that starts with the program's name and the file, so the lines
// can still be told apart when several files are checked in a row.
int Verify(const std::string& file, TextOutput& err) {
  Distribution d;
  if (!LoadForCommand(file, /*sound=*/false, d, err)) return 1;
  for (const auto& p : d.problems) {
    err << Prefix() << file << ": " << termcodec::ShownText(p) << '\n';
  }
  return d.problems.empty() ? 0 : 1;
}

}  // namespace unattended
