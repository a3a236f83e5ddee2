/*
 * Reads a TOML description into a Description made of fixed-width records, and gathers the
 * problems found as messages with file and line. ReadDescription loads the file and hands its text
 * to ParseDescription, which stops at the first fault of encoding or syntax, but once the text
 * parses goes on through all keys and disks. The text is shielded before toml++ sees it, so
 * strings taken from the parsed tree pass through UnshieldText before use. Checks that compare
 * several keys come after the walk and skip keys listed in refused_keys, so that one mistake does
 * not bring a second message. The problems are finally sorted by line.
 */
#include "tools/pack/description.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// toml++ 3.3 enters its key parser on some malformed table headers ("[=]", "[[[1]]]") with a
// precondition that does not hold there; the key parser then reports the syntax error
// itself. Its precondition checks are made no-ops, so that such a file neither aborts the
// builder (debug builds) nor turns into an optimiser assumption (clang release builds).
// This is the only file that includes toml++.
#pragma push_macro("NDEBUG")
#undef NDEBUG
// Has to stand before the include, where the library takes a TOML_ASSERT that is already defined
// in place of its own. The pop_macro afterwards gives the rest of the file its own NDEBUG back.
#define TOML_ASSERT(expr) static_cast<void>(0)
#include <toml++/toml.h>
#pragma pop_macro("NDEBUG")

#include "fat12/fat12.h"
#include "platform/io_status.h"
#include "termcodec/cp437.h"
#include "tools/pack/near_names.h"
#include "tools/pack/screen_fit.h"
#include "tools/pack/shipper_text_keys.h"
#include "tools/pack/short_name_rules.h"
#include "tools/pack/syntax_message.h"
#include "tools/pack/toml_guard.h"
#include "tools/pack/utf8_check.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// The path field of the hard disk copy screen.
constexpr std::size_t kPathFieldLength = 56;

// A text key and the field of the record it fills.
template <typename Record>
struct TextKey {
  // The key as it is written in the TOML text, compared exactly, case included.
  const char* name;
  // The size of the whole field, terminator included: a field of 13 bytes takes a text of at most
  // 12 characters.
  std::size_t width;
  // Returns the start of the field in a given record, which lets one StoreText serve all text
  // fields of both record types.
  char* (*field)(Record&);
};

// Takes the key, the width and the accessor from the one member name, so they cannot disagree. It
// also ties the file format to the struct: renaming a member of the record renames the key that
// descriptions must use.
#define DERVANTO_TEXT_KEY(Record, Name)                                     \
  TextKey<Record> {                                                         \
#Name, sizeof(Record::Name), [](Record & r) -> char* { return r.Name; } \
  }

// Serves both the lookup while reading and the suggestions for unknown keys, so a row added here
// is accepted and suggested without further code.
const TextKey<records::DescriptionHeader> kHeaderTexts[] = {
    DERVANTO_TEXT_KEY(records::DescriptionHeader, ExeName),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, Version),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, ProductTitle),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, LongDescription),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, CopyrightLine),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, LabelNote),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, DateCode),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, LangCode),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, InstallFile),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, ReadmeFile),
    DERVANTO_TEXT_KEY(records::DescriptionHeader, DftDstPath),
};

// The text keys of a [[Disk]] table; Bootable, Files and Payload are no texts and are handled by
// name in ReadDisk.
const TextKey<records::DiskRecord> kDiskTexts[] = {
    DERVANTO_TEXT_KEY(records::DiskRecord, FileName),
    DERVANTO_TEXT_KEY(records::DiskRecord, DstSubDir),
    DERVANTO_TEXT_KEY(records::DiskRecord, Label),
    DERVANTO_TEXT_KEY(records::DiskRecord, Title),
    DERVANTO_TEXT_KEY(records::DiskRecord, SubTitle),
    DERVANTO_TEXT_KEY(records::DiskRecord, DiskRef),
};

#undef DERVANTO_TEXT_KEY

// The names carry their article because they are put straight after "found" in the messages.
const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    default:
      return "nothing";
  }
}

// Collects the messages: every one names the file, the line and the key. At() returns
// false, so that a check can give up on its value with `return errors.At(...)`.
class Errors {
 public:
  // Keeps references only: the path and the list must outlive this object. The caller's list is
  // filled directly, so messages stay there when a function returns early.
  Errors(const std::string& path, std::vector<std::string>& problems)
      : path_(path), problems_(problems) {}
  bool At(int line, std::string_view key, const std::string& reason) {
    std::ostringstream out;
    out << path_ << ':' << line << ": " << key << ": " << reason;
    problems_.push_back(out.str());
    return false;
  }
  // Uses the line where the value begins, not the line of a table around it.
  bool At(const toml::node& node, std::string_view key, const std::string& reason) {
    return At(static_cast<int>(node.source().begin.line), key, reason);
  }
  // Syntax faults carry a column and no key, since no key can be relied on before the text has
  // parsed.
  bool Syntax(int line, int column, const std::string& reason) {
    std::ostringstream out;
    out << path_ << ':' << line << ':' << column << ": syntax: " << reason;
    problems_.push_back(out.str());
    return false;
  }
  // Taken before and after a piece of work, it tells whether that work reported anything, with no
  // need to pass results through each helper.
  std::size_t Count() const { return problems_.size(); }

 private:
  const std::string& path_;
  std::vector<std::string>& problems_;
};

// The keys each part of a description takes, for "did you mean".
std::vector<std::string_view> HeaderKeyNames() {
  // The views point at string literals, so the list may be returned and kept freely.
  std::vector<std::string_view> names;
  for (const auto& k : kHeaderTexts) names.push_back(k.name);
  names.push_back("HDDCopy");
  names.push_back("Disk");
  return names;
}
std::vector<std::string_view> DiskKeyNames() {
  std::vector<std::string_view> names;
  for (const auto& k : kDiskTexts) names.push_back(k.name);
  for (const char* name : {"Bootable", "Files", "Payload"}) names.push_back(name);
  return names;
}

// An exact comparison, as for the keys themselves; a wrong case is left to the search for the
// nearest name.
bool IsOneOf(std::string_view name, const std::vector<std::string_view>& names) {
  for (const std::string_view n : names)
    if (n == name) return true;
  return false;
}

// "unknown key" with the fix: the key of the other part when it is one (given above or
// below the [[Disk]] tables by mistake), the nearest key, or the list of keys.
std::string UnknownKey(std::string_view name, bool in_disk) {
  // The other part's keys are tried before the nearest name: Bootable above the first [[Disk]] is
  // spelt correctly and only misplaced, so a spelling suggestion would mislead.
  const std::vector<std::string_view> own = in_disk ? DiskKeyNames() : HeaderKeyNames();
  const std::vector<std::string_view> other = in_disk ? HeaderKeyNames() : DiskKeyNames();
  if (in_disk && IsOneOf(name, other))
    return "unknown key in a [[Disk]] table; " + std::string(name) +
           " is a header key: move it above the first [[Disk]]";
  if (!in_disk && IsOneOf(name, other))
    return "unknown key in the header; " + std::string(name) +
           " is a key of a disk: move it into its [[Disk]] table";
  if (const std::string near = NearestName(name, own); !near.empty())
    return "unknown key; did you mean " + near + "?";
  std::string list;
  for (const std::string_view n : own) list += (list.empty() ? "" : ", ") + std::string(n);
  return std::string("unknown key; ") + (in_disk ? "a [[Disk]] table" : "the header") + " takes " +
         list;
}

// The array is taken by reference so that its length is deduced. Null means that the name is no
// text key, and the caller goes on to the other kinds of key.
template <typename Record, std::size_t N>
const TextKey<Record>* FindKey(const TextKey<Record> (&keys)[N], std::string_view name) {
  for (const auto& k : keys)
    if (name == k.name) return &k;
  return nullptr;
}

// Stores the text in its field, converted to the code page and with its terminator.
template <typename Record>
bool StoreText(Record& record, const TextKey<Record>& key, const toml::node& node,
               const std::string& key_name, Errors& errors, std::string* converted = nullptr) {
  // The record is touched only after all checks have passed, so a refused text leaves the field as
  // it was.
  const auto* text = node.as_string();
  if (!text)
    return errors.At(
        node, key_name,
        std::string("a string is expected, found ") + TypeName(node) + "; put the text in quotes");
  std::string bytes, reason;
  if (!ToCodePage(UnshieldText(text->get()), bytes, reason))
    return errors.At(node, key_name, reason);
  // Measured after the conversion, because the field holds code page bytes: "é" is two bytes in
  // UTF-8 and one here. The added 1 keeps room for the terminator.
  if (bytes.size() + 1 > key.width) {
    return errors.At(node, key_name,
                     "the text is " + std::to_string(bytes.size()) + " characters long, at most " +
                         std::to_string(key.width - 1) + " fit its field");
  }
  char* field = key.field(record);
  // Clearing the whole field first supplies the terminator and zeroes the rest, so the record's
  // bytes depend on the text alone.
  std::memset(field, 0, key.width);
  std::memcpy(field, bytes.data(), bytes.size());
  // Given to a caller that needs the text again, in code page bytes, as ReadDisk does for the
  // label check.
  if (converted) *converted = bytes;
  return true;
}

// Accepts only a TOML boolean; on failure `value` keeps what the caller put in it.
bool ReadBool(const toml::node& node, const std::string& key_name, bool& value, Errors& errors) {
  const auto* b = node.as_boolean();
  if (!b)
    return errors.At(node, key_name,
                     std::string("true or false is expected, found ") + TypeName(node) +
                         (node.is_string() ? "; write true or false without quotes" : ""));
  value = b->get();
  return true;
}

// A path of the description, relative to its directory.
bool ReadPath(const toml::node& node, const std::string& key_name, const fs::path& base,
              std::string& value, Errors& errors) {
  const auto* text = node.as_string();
  if (!text)
    return errors.At(
        node, key_name,
        std::string("a path is expected, found ") + TypeName(node) + "; put the path in quotes");
  const std::string given = UnshieldText(text->get());
  if (given.empty()) return errors.At(node, key_name, "the path is empty");
  std::error_code ec;
  // Joining with operator/ keeps an absolute path as it is and puts a relative one under `base`.
  // An empty base, from a description named without a folder, leaves the path relative to the
  // current directory.
  fs::path resolved = fs::absolute(base / fs::path(given), ec);
  if (ec) return errors.At(node, key_name, given + ": " + ec.message());
  // Folds "." and ".." in the text alone, without looking at the disk: with base /w/d, "../files"
  // becomes /w/files.
  value = resolved.lexically_normal().string();
  return true;
}

// A key of the shipper's texts: always a string, read and measured in its own module.
bool ReadShipperTextKey(const toml::node& node, const std::string& name, const fs::path& base,
                        records::ShipperTexts& texts, Errors& errors) {
  const auto* text = node.as_string();
  if (!text)
    return errors.At(node, name, std::string("a string is expected, found ") + TypeName(node));
  // The reason comes from ReadShipperText; here it only gets its line and key.
  std::string reason;
  if (!ReadShipperText(name, UnshieldText(text->get()), base, texts, reason))
    return errors.At(node, name, reason);
  return true;
}

// Reads one [[Disk]] table, with every problem it has; `disk.ok` tells whether it had none.
void ReadDisk(const toml::table& table, int number, const fs::path& base, DiskDescription& disk,
              Errors& errors) {
  // The count at entry is compared with the count at the end to set disk.ok, so each check below
  // just reports and goes on.
  const std::size_t problems_before = errors.Count();
  const std::string prefix = "Disk " + std::to_string(number) + " ";
  disk.line = static_cast<int>(table.source().begin.line);
  bool bootable = false;
  // Set only when the path could be read. Later checks use these pointers both as the place of the
  // message and as the sign that disk.files or disk.payload holds a path.
  const toml::node* files = nullptr;
  const toml::node* payload = nullptr;
  std::string label;
  // Separates a FileName that was refused, and already reported, from one that was stored and
  // still has to pass the name rules.
  bool file_name_read = false;
  for (auto&& [key, node] : table) {
    const std::string name = UnshieldText(key.str());
    const std::string key_name = prefix + name;
    // Recorded before the value is judged, so later checks can point at the line of a key even
    // when its value was refused.
    disk.key_lines[name] = static_cast<int>(node.source().begin.line);
    if (const auto* text = FindKey(kDiskTexts, name)) {
      const bool stored =
          StoreText(disk.record, *text, node, key_name, errors, name == "Label" ? &label : nullptr);
      if (name == "FileName") file_name_read = stored;
    } else if (name == "Bootable") {
      ReadBool(node, key_name, bootable, errors);
    } else if (name == "Files") {
      if (ReadPath(node, key_name, base, disk.files, errors)) files = &node;
    } else if (name == "Payload") {
      if (ReadPath(node, key_name, base, disk.payload, errors)) payload = &node;
    } else {
      errors.At(node, key_name, UnknownKey(name, true));
    }
  }

  const std::string_view file_name = records::FieldText(disk.record.FileName);
  // One message at most for the name: missing, refused as a text, against the 8.3 rules, or a
  // device. The device test comes last because a name such as NUL.EXE is well formed.
  if (const auto* node = table.get("FileName"); !node) {
    errors.At(disk.line, prefix + "FileName",
              "missing: the name the payload is written under (such as FileName = \"DISK" +
                  std::to_string(number) + ".EXE\")");
  } else if (!file_name_read) {
    // Refused above, with what is wrong with the text.
  } else if (const std::string rule = ShortNameRuleBroken(file_name); !rule.empty()) {
    errors.At(*node, prefix + "FileName",
              "\"" + std::string(file_name) + "\" is not a valid 8.3 file name: " + rule);
  } else if (IsDeviceName(file_name)) {
    errors.At(*node, prefix + "FileName",
              "\"" + std::string(file_name) +
                  "\" names a DOS device: the payload could not be written under it; "
                  "choose another name");
  }
  // The text is in the field only if StoreText put it there, so where one of these branches is
  // taken the key is in the table and table.get can be dereferenced.
  const std::string_view sub_dir = records::FieldText(disk.record.DstSubDir);
  if (sub_dir == "." || sub_dir == "..") {
    errors.At(*table.get("DstSubDir"), prefix + "DstSubDir",
              "\"" + std::string(sub_dir) +
                  "\" is not a sub-directory of the destination; give a directory name, or "
                  "leave it empty for the destination itself");
  } else if (sub_dir.find_first_of("\\/:") != std::string_view::npos) {
    // The same set of characters as in the test, so a match is certain. "SOFT\BIN" is reported
    // with its last component "BIN"; a text that ends in a separator shows an empty one, since
    // substr at the very end is allowed.
    const std::size_t cut = sub_dir.find_last_of("\\/:");
    errors.At(*table.get("DstSubDir"), prefix + "DstSubDir",
              "\"" + std::string(sub_dir) +
                  "\" holds a separator or a drive: only its last component \"" +
                  std::string(sub_dir.substr(cut + 1)) +
                  "\" would be used; give a single directory name");
  }
  if (std::string reason; !IsValidLabel(label, reason))
    errors.At(*table.get("Label"), prefix + "Label", reason);

  // Asks whether the keys are present, not whether they were readable. A Files key with a bad path
  // thus counts as given: the disk is not taken for one of the Tree, and with `files` null no
  // second message follows.
  const bool files_given = table.get("Files") != nullptr;
  const bool payload_given = table.get("Payload") != nullptr;
  std::error_code ec;
  if (files_given && payload_given) {
    errors.At(*table.get("Payload"), prefix + "Payload", "give either Files or Payload, not both");
  } else if (!files_given && !payload_given) {
    // A disk with neither takes its share of the Tree (checked in CheckTreeDisks).
    disk.from_tree = true;
  } else if (files) {
    // The error_code form does not throw: a folder that cannot be examined is reported as not
    // being a directory.
    if (!fs::is_directory(disk.files, ec))
      errors.At(*files, prefix + "Files",
                disk.files +
                    ": not a directory; give the folder of the disk's files, relative to the "
                    "description's folder");
  } else if (payload) {
    if (!fs::is_regular_file(disk.payload, ec))
      errors.At(*payload, prefix + "Payload",
                disk.payload +
                    ": no such file; give the ready-made payload program, relative to the "
                    "description's folder");
  }
  // One byte holds the disk's number, counted from 1, with the bootable mark or-ed in; disk 3
  // gives 3, or 3 | kBootable. The caller stops at kMaxDisks before a larger number can get here.
  disk.record.DiskId = static_cast<std::uint8_t>(number | (bootable ? records::kBootable : 0));
  disk.ok = errors.Count() == problems_before;
}

// Tree: one folder that the builder spreads over the disks without Files or Payload.
bool ReadTreeKey(const toml::node& node, const fs::path& base, Description& out, Errors& errors) {
  // False whenever a problem was reported. By then out.tree may already hold the path of something
  // that is no directory, so the refusal counts, not an empty tree.
  if (!ReadPath(node, "Tree", base, out.tree, errors)) return false;
  std::error_code ec;
  if (!fs::is_directory(out.tree, ec))
    return errors.At(node, "Tree", out.tree + ": not a directory");
  return true;
}

// Declared ahead because CheckTreeDisks uses it before its definition further down.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// Every disk without Files or Payload takes a share of the Tree, and all of them extract
// into the same folder, so that the hard disk copy puts the tree back together.
bool CheckTreeDisks(Description& out, Errors& errors) {
  // The first disk that draws on the Tree, against which the others are compared. The pointer
  // stays valid because the vector does not grow in this function.
  const DiskDescription* first = nullptr;
  for (std::size_t i = 0; i < out.disks.size(); ++i) {
    DiskDescription& disk = out.disks[i];
    if (!disk.from_tree) continue;
    const std::string prefix = "Disk " + std::to_string(i + 1) + " ";
    // Returns at the first such disk: the same lack would otherwise be reported for each disk
    // without Files or Payload.
    if (out.tree.empty()) {
      return errors.At(disk.line, prefix + "Files",
                       "missing: give Files (a directory) or Payload, or a Tree at the top of "
                       "the description for a folder spread over several disks");
    }
    // From here on the disk has the whole tree as its folder; from_tree stays set to mark that it
    // takes only a share.
    disk.files = out.tree;
    const std::string_view sub_dir = records::FieldText(disk.record.DstSubDir);
    if (!first) {
      first = &disk;
      continue;
    }
    const std::string_view first_sub_dir = records::FieldText(first->record.DstSubDir);
    // Compared without case, since DOS names ignore it: SOFT and soft are one folder.
    if (!SameNameIgnoringCase(sub_dir, first_sub_dir)) {
      return errors.At(disk.LineOf("DstSubDir"), prefix + "DstSubDir",
                       "\"" + std::string(sub_dir) + "\" differs from \"" +
                           std::string(first_sub_dir) + "\" of the Tree's first disk (line " +
                           std::to_string(first->LineOf("DstSubDir")) +
                           "): the disks of the Tree extract into one folder, so that the hard "
                           "disk copy puts the tree back together; give them the same DstSubDir");
    }
  }
  // A Tree that no disk takes would be left out without notice, so it is refused.
  if (!out.tree.empty() && !first) {
    return errors.At(out.LineOf("Tree"), "Tree",
                     "no disk takes the tree: give a [[Disk]] table without Files or Payload "
                     "for each diskette it fills (quenby-pack init DIR writes them)");
  }
  return true;
}

// Folds the letters a to z only and does not depend on the locale. The texts are code page bytes,
// so accented letters must match exactly.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Every payload is written to the work directory under its FileName: a second disk of
// the same name (DOS names ignore case) would replace the first one's.
bool CheckUniqueFileName(const std::vector<DiskDescription>& earlier, const DiskDescription& disk,
                         Errors& errors) {
  // The disk is not yet in `earlier`, so its own number is earlier.size() + 1 and the index i
  // belongs to disk i + 1.
  const std::string_view name = records::FieldText(disk.record.FileName);
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    if (!SameNameIgnoringCase(name, records::FieldText(earlier[i].record.FileName))) continue;
    return errors.At(
        disk.LineOf("FileName"), "Disk " + std::to_string(earlier.size() + 1) + " FileName",
        "\"" + std::string(name) + "\" is also the FileName of disk " + std::to_string(i + 1) +
            " (line " + std::to_string(earlier[i].LineOf("FileName")) +
            "): its payload would replace that disk's in the work directory; give "
            "each disk its own name");
  }
  return true;
}

// The default path is copied into the 56-character path field of the hard disk copy,
// whose checks take its first character as the drive letter and refuse A: and B:.
bool CheckDefaultPath(const Description& description, Errors& errors) {
  // An empty path means that no default is offered and passes. The tests below may read path[0]
  // because of this return.
  const std::string_view path = records::FieldText(description.header.DftDstPath);
  if (path.empty()) return true;
  const int line = description.LineOf("DftDstPath");
  if (path.size() > kPathFieldLength) {
    return errors.At(line, "DftDstPath",
                     "the path is " + std::to_string(path.size()) +
                         " characters long; the path field "
                         "holds at most " +
                         std::to_string(kPathFieldLength));
  }
  const char drive = path[0];
  const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  // The length is tested first, so path[1] is read only when it exists. "C:\SOFT" passes; "\SOFT"
  // and "C" are refused.
  if (path.size() < 2 || !letter || path[1] != ':') {
    return errors.At(line, "DftDstPath",
                     "\"" + std::string(path) +
                         "\" does not start with a drive letter and a colon "
                         "(such as C:\\SOFT)");
  }
  // Both cases are listed because the drive letter is kept as it was typed.
  if (drive == 'A' || drive == 'a' || drive == 'B' || drive == 'b') {
    return errors.At(line, "DftDstPath",
                     "\"" + std::string(path) +
                         "\" is on a floppy drive, which the hard disk copy "
                         "refuses; give a hard disk drive (C: to Z:)");
  }
  return true;
}

}  // namespace

int Description::LineOf(const std::string& key) const {
  const auto found = key_lines.find(key);
  return found == key_lines.end() ? 1 : found->second;
}

// Falls back to the line of the disk's own table, which is nearer to the place to edit than the
// top of the file.
int DiskDescription::LineOf(const std::string& key) const {
  const auto found = key_lines.find(key);
  return found == key_lines.end() ? line : found->second;
}

// Only the part before the first dot counts, as in DOS: "con.txt" is the device CON. Without a dot
// find returns npos and substr gives the whole name.
bool IsDeviceName(std::string_view file_name) {
  const std::string_view base = file_name.substr(0, file_name.find('.'));
  static constexpr std::string_view kDevices[] = {"NUL",  "CON",  "PRN",  "AUX",  "CLOCK$", "COM1",
                                                  "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
  for (const std::string_view device : kDevices)
    if (SameNameIgnoringCase(base, device)) return true;
  return false;
}

// Wider than IsDeviceName: it adds COM and LPT with the digits 1 to 9, so COM5 and LPT9 are caught
// here and not there. COM0 and COM10 pass, as the base must be four characters with a last digit
// from 1 to 9.
bool IsReservedDeviceName(std::string_view file_name) {
  if (IsDeviceName(file_name)) return true;
  const std::string_view base = file_name.substr(0, file_name.find('.'));
  return base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
         (SameNameIgnoringCase(base.substr(0, 3), "COM") ||
          SameNameIgnoringCase(base.substr(0, 3), "LPT"));
}

// Decodes one character per round and appends one byte for it, so the length of `bytes` is the
// number of characters. On failure `bytes` holds only the part before the bad character, and
// `reason` has no file or key; the caller adds those.
bool ToCodePage(std::string_view utf8, std::string& bytes, std::string& reason) {
  bytes.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    std::size_t len = 0;
    // The high bits of the first byte give the length, and the mask keeps its payload bits. For
    // "é", C3 A9: C3 & 1F is 3, then 3 << 6 with the low six bits of A9 (29) makes E9, that is
    // U+00E9, which code page 437 holds as 82.
    if (lead < 0x80) {
      cp = lead;
      len = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      len = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      len = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      len = 4;
    } else {
      reason = "the text is not valid UTF-8";
      return false;
    }
    // A sequence cut off by the end of the text is caught here, before the loop below reads its
    // following bytes.
    if (i + len > utf8.size()) {
      reason = "the text is not valid UTF-8";
      return false;
    }
    for (std::size_t j = 1; j < len; ++j) {
      const auto c = static_cast<unsigned char>(utf8[i + j]);
      if ((c & 0xC0) != 0x80) {
        reason = "the text is not valid UTF-8";
        return false;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    // Refusing everything below 0x20 also keeps out a NUL, which would end the text early in its
    // field.
    if (cp < 0x20 || cp == 0x7F) {
      reason = "control characters (such as line breaks) cannot be shown in this text";
      return false;
    }
    if (cp < 0x80) {
      bytes.push_back(static_cast<char>(cp));
      continue;
    }
    const auto byte = termcodec::Cp437FromCodePoint(cp);
    // Code page 437 also draws symbols for the codes below 0x20, such as a smiling face for 01.
    // Those are refused too, because the stored byte would be a control code.
    if (!byte || *byte < 0x20) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
      reason = std::string("the character ") + code + " has no code page 437 form";
      return false;
    }
    bytes.push_back(static_cast<char>(*byte));
  }
  return true;
}

// False as soon as there is one problem; `out` may then be partly filled and should not be built
// from.
bool ParseDescription(std::string_view document, const std::string& path, Description& out,
                      std::vector<std::string>& problems) {
  // Clears what an earlier call left in `out`, because the keys below only add to it or overwrite
  // what they find.
  out = Description{};
  out.path = path;
  problems.clear();
  Errors errors(path, problems);
  // Editors on some systems start a UTF-8 file with a byte-order mark.
  document = WithoutByteOrderMark(document);
  int bad_line = 0;
  std::size_t bad_offset = 0;
  // Checked before the guard and the parser, so that those see valid UTF-8 and the user is told of
  // the encoding instead of an odd syntax error.
  if (!IsUtf8(document, bad_line, bad_offset)) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(document[bad_offset]));
    return errors.At(
        bad_line, "encoding",
        std::string("the description is not UTF-8 text (byte ") + byte + "); save it as UTF-8");
  }
  // The guard has to run before toml::parse: it refuses text that the parser must not be given,
  // and reports it as a syntax error with its own position.
  int unsafe_line = 0, unsafe_column = 0;
  if (std::string reason; !TomlSafeToParse(document, unsafe_line, unsafe_column, reason))
    return errors.Syntax(unsafe_line, unsafe_column, reason);
  // From here the parser works on the shielded copy, which is why keys, texts and even the
  // parser's own message go through UnshieldText.
  std::string shielded;
  if (std::string reason; !ShieldForToml(document, shielded, unsafe_line, unsafe_column, reason))
    return errors.Syntax(unsafe_line, unsafe_column, reason);
  toml::parse_result parsed = toml::parse(shielded, path);
  if (!parsed) {
    const auto& e = parsed.error();
    return errors.Syntax(static_cast<int>(e.source().begin.line),
                         static_cast<int>(e.source().begin.column),
                         SyntaxReason(UnshieldText(e.description())));
  }
  const toml::table& table = parsed.table();
  // Relative paths count from the description's folder, so a build gives the same result from any
  // current directory.
  const fs::path base = fs::path(path).parent_path();

  // Set for every description; HDDCopy is or-ed in later, so this must stay before the walk.
  out.header.Flags = records::kFlagUnused0;
  for (auto&& [key, node] : table) {
    const std::string name = UnshieldText(key.str());
    out.key_lines[name] = static_cast<int>(node.source().begin.line);
    // Taken once per key: if the count has grown at the end of the round, the key goes into
    // refused_keys, whichever branch reported it.
    const std::size_t problems_before = errors.Count();
    if (const auto* text = FindKey(kHeaderTexts, name)) {
      StoreText(out.header, *text, node, name, errors);
    } else if (IsShipperTextKey(name)) {
      ReadShipperTextKey(node, name, base, out.texts, errors);  // counted in `errors`
    } else if (name == "HDDCopy") {
      bool hdd = false;
      if (ReadBool(node, name, hdd, errors) && hdd) out.header.Flags |= records::kFlagHDDCopy;
    } else if (name == "Disk") {
      const auto* disks = node.as_array();
      // Covers a plain value, an array of other things and a single [Disk] table, which gets the
      // hint about the second pair of brackets. Past this test as_table() below gives a table for
      // each element.
      if (!disks || !disks->is_array_of_tables()) {
        errors.At(node, name,
                  std::string("[[Disk]] tables are expected, found ") + TypeName(node) +
                      (node.is_table() ? "; write [[Disk]] with two brackets on each side" : ""));
        continue;
      }
      int number = 0;
      for (const toml::node& element : *disks) {
        ++number;
        // Reported once, then the loop ends, so no more than kMaxDisks disks are stored.
        if (number > records::kMaxDisks) {
          errors.At(element, "Disk",
                    "disk " + std::to_string(number) + ": at most " +
                        std::to_string(records::kMaxDisks) + " disks fit the data file");
          break;
        }
        DiskDescription disk;
        ReadDisk(*element.as_table(), number, base, disk, errors);
        // Compared only when the disk is sound so far, since a FileName that was refused would
        // bring a second message for the same mistake.
        if (disk.ok && !CheckUniqueFileName(out.disks, disk, errors)) disk.ok = false;
        // Stored even when it has problems: the position in the vector is the disk's number, and
        // leaving one out would shift the numbers in later messages.
        out.disks.push_back(std::move(disk));
      }
    } else if (name == "Tree") {
      ReadTreeKey(node, base, out, errors);  // a problem is counted in `errors`
    } else {
      errors.At(node, name, UnknownKey(name, false));
    }
    if (errors.Count() != problems_before) out.refused_keys.insert(name);
  }
  if (!table.get("ExeName")) {
    errors.At(1, "ExeName",
              "missing: the name of the distribution program (such as ExeName = \"SETUP\")");
  } else if (table.get("ExeName")->is_string() && records::FieldText(out.header.ExeName).empty()) {
    errors.At(out.LineOf("ExeName"), "ExeName", "empty: give the name of the distribution program");
  }
  // Left out after a refused Tree: its path may be empty, and the first disk without Files would
  // then be told that the Tree is missing.
  if (!out.refused_keys.count("Tree")) CheckTreeDisks(out, errors);  // counted in `errors`
  // Counts refused disks too; the limit applied in the walk bounds the number.
  out.header.NbDisks = static_cast<std::uint8_t>(out.disks.size());
  // The refusal is recorded so that the check of the screens below does not report the same path
  // again.
  if (!out.refused_keys.count("DftDstPath") && !CheckDefaultPath(out, errors))
    out.refused_keys.insert("DftDstPath");
  const std::string_view first_sub_dir =
      out.disks.empty() ? std::string_view() : records::FieldText(out.disks[0].record.DstSubDir);
  // Needs the finished header, and the first disk's DstSubDir, so it runs after the walk and the
  // other checks.
  for (const ScreenFitProblem& problem : CheckScreenFit(out.header, first_sub_dir)) {
    if (out.refused_keys.count(problem.key)) continue;
    errors.At(out.LineOf(problem.key), problem.key, problem.reason);
    // Keeps the report to one such message per key, even when a text fails to fit in several
    // places.
    out.refused_keys.insert(problem.key);
  }
  // The messages stand in the order in which the checks ran, with the late checks at the end; the
  // reader wants them in the order of the file.
  SortProblemsByLine(problems, path);
  return problems.empty();
}

// Failures to reach the file have no line, so they go into the list directly without passing
// through Errors.
bool ReadDescription(const std::string& path, Description& out,
                     std::vector<std::string>& problems) {
  out = Description{};
  out.path = path;
  problems.clear();
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    // The description is the .toml file, which may well be in this directory.
    std::vector<std::string> found;
    // If the folder cannot be opened the loop has no rounds, and the message simply goes without a
    // suggestion.
    for (const auto& entry : fs::directory_iterator(path, ec))
      if (entry.path().extension() == ".toml") found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    std::string fix = "give the description file (quenby-pack DESCRIPTION.toml -o OUTPUT)";
    // A name is suggested only when it is the single candidate; with several there is nothing to
    // choose by.
    if (found.size() == 1) fix += "; did you mean " + found[0] + "?";
    problems.push_back(path + ": is a directory, not a description; " + fix);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problems.push_back(path + ": cannot be opened: " + platform::LastLibraryFailure().message);
    return false;
  }
  std::ostringstream text;
  // An empty file inserts nothing and marks `text` as failed, not `in`, so it goes on to
  // ParseDescription and is reported for its missing ExeName.
  text << in.rdbuf();
  if (in.bad()) {
    problems.push_back(path + ": cannot be read");
    return false;
  }
  return ParseDescription(text.str(), path, out, problems);
}

void SortProblemsByLine(std::vector<std::string>& problems, const std::string& path) {
  const auto line_of = [&path](const std::string& problem) {
    const std::string lead = path + ":";
    if (problem.compare(0, lead.size(), lead) != 0) return 0L;
    return std::strtol(problem.c_str() + lead.size(), nullptr, 10);
  };
  // Must be a stable sort: several messages for one line keep the order in which the checks found
  // them.
  std::stable_sort(
      problems.begin(), problems.end(),
      [&](const std::string& a, const std::string& b) { return line_of(a) < line_of(b); });
}

// Puts line breaks between the messages and none at the end; an empty list gives an empty string,
// which the overloads below return on success.
std::string JoinProblems(const std::vector<std::string>& problems) {
  std::string joined;
  for (const std::string& problem : problems) joined += (joined.empty() ? "" : "\n") + problem;
  return joined;
}

std::string PrefixEachLine(const std::string& prefix, const std::string& lines) {
  std::string out;
  // The bound is <= so that an empty text still gives one prefixed line, and so does the empty
  // rest after a final line break. With the prefix "x: ", "a\nb" becomes "x: a\nx: b".
  for (std::size_t start = 0; start <= lines.size();) {
    // Without a further line break find returns npos, and min turns that into the end of the text;
    // start then moves past it and ends the loop.
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    out += (out.empty() ? "" : "\n") + prefix + lines.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

// The form for callers that want one string: the same parse, with the sorted problems joined one
// per line.
bool ParseDescription(std::string_view document, const std::string& path, Description& out,
                      std::string& error) {
  std::vector<std::string> problems;
  const bool ok = ParseDescription(document, path, out, problems);
  error = JoinProblems(problems);
  return ok;
}

// As the overload above, for a file; `error` is overwritten in either case and is empty on
// success.
bool ReadDescription(const std::string& path, Description& out, std::string& error) {
  std::vector<std::string> problems;
  const bool ok = ReadDescription(path, out, problems);
  error = JoinProblems(problems);
  return ok;
}

}  // namespace pack
