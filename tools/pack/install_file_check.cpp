/*
 * Decides whether the program named by InstallFile will be found after a hard disk copy, by
 * searching the files of the disks that share disk 1's DstSubDir. CheckInstallFile reduces
 * InstallFile to its last component, applies the extension rule for Windows, and then asks LookIn
 * about one disk after another. The first disk that gives an answer other than kNo settles the
 * result; if none does, the error lists the disks searched.
 */
#include "tools/pack/install_file_check.h"

#include <filesystem>
#include <vector>

#include "bytes/ascii.h"
#include "paths/path_utils.h"
#include "payload/payload_writer.h"

namespace pack {
namespace {

namespace fs = std::filesystem;

// Only ASCII letters are folded, one byte at a time, so names of different byte length are never
// equal.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (bytes::AsciiUpper(a[i]) != bytes::AsciiUpper(b[i])) return false;
  }
  return true;
}

// kUnknown means that a payload could not be listed, which differs from kNo: the caller accepts
// the first and goes on searching after the second.
enum class Found { kNo, kFile, kNotExecutable, kDirectory, kUnknown };

// What disk `disk` puts at the top of its directory under `name` (case ignored, as the
// runtime's file lookup does).
Found LookIn(const DiskDescription& disk, const std::string& name) {
  // A Files directory takes precedence; the payload is listed only when `files` is empty.
  if (!disk.files.empty()) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(disk.files, ec)) {
      if (!SameIgnoringCase(entry.path().filename().string(), name)) continue;
      const fs::file_status status = entry.symlink_status(ec);
      if (ec) continue;
      if (status.type() == fs::file_type::directory) return Found::kDirectory;
      return (status.permissions() & fs::perms::owner_exec) != fs::perms::none
                 ? Found::kFile
                 : Found::kNotExecutable;
    }
    return Found::kNo;
  }
  std::vector<payload::PackedEntry> entries;
  std::string ignored;
  if (!payload::ListPayload(disk.payload, entries, ignored)) return Found::kUnknown;
  for (const payload::PackedEntry& entry : entries) {
    std::string_view path = entry.path;
    // Archive paths are reduced to a plain name before comparing: "./SETUP.EXE" becomes SETUP.EXE
    // and "./DOCS/" becomes DOCS. A slash that remains, as in "BIN/SETUP.EXE", means the entry
    // lies deeper than the top and does not count.
    if (path.starts_with("./")) path.remove_prefix(2);
    while (path.ends_with('/')) path.remove_suffix(1);
    if (path.find('/') == std::string_view::npos && SameIgnoringCase(path, name))
      return entry.directory ? Found::kDirectory : Found::kFile;
  }
  return Found::kNo;
}

// Whether Windows starts `name` as a program: by its extension, whatever its mode.
bool IsWindowsProgram(std::string_view name) {
  // The last dot decides, so SETUP.EXE.TXT is not a program; a name without a dot is not one
  // either.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot);
  for (const std::string_view known : {".BAT", ".CMD", ".EXE", ".COM"})
    if (SameIgnoringCase(extension, known)) return true;
  return false;
}

}  // namespace

bool CheckInstallFile(const Description& description, bool windows, std::string& error) {
  const std::string install(records::FieldText(description.header.InstallFile));
  // InstallFile is optional. Returning here for an empty disk list also keeps the access to
  // disks[0] below valid.
  if (install.empty() || description.disks.empty()) return true;
  const std::string prefix = description.path + ":" +
                             std::to_string(description.LineOf("InstallFile")) + ": InstallFile: ";
  // The runtime joins the install directory with the last component of InstallFile.
  const std::string name = paths::JoinPath("\\", install).substr(1);
  if (name.empty()) {
    error = prefix + "\"" + install + "\" names no file (it ends in a separator)";
    return false;
  }
  // Added to the messages only when a folder part was dropped, so that the shipper sees why the
  // name differs from the one given.
  const std::string where =
      name != install ? " (only the last component of \"" + install + "\" is used)" : "";
  if (windows && !IsWindowsProgram(name)) {
    error = prefix + "\"" + name + "\" is not a program Windows starts" + where +
            ": for --target windows the installation program is a .BAT, .CMD, .EXE or .COM "
            "file; give one or correct InstallFile";
    return false;
  }
  // Disk 1 matches its own directory, so the loop searches at least one disk and `looked` is not
  // empty in the final message.
  const std::string_view sub_dir = records::FieldText(description.disks[0].record.DstSubDir);
  std::string looked;
  for (std::size_t i = 0; i < description.disks.size(); ++i) {
    const DiskDescription& disk = description.disks[i];
    if (!SameIgnoringCase(records::FieldText(disk.record.DstSubDir), sub_dir)) continue;
    // Disks are numbered from 1 in messages: a search of the first, second and fourth gives "1, 2,
    // 4".
    looked += (looked.empty() ? "" : ", ") + std::to_string(i + 1);
    const Found found = LookIn(disk, name);
    // Windows has no execute bit: the extension, checked above, is what makes a program.
    if (windows && found == Found::kNotExecutable) return true;
    switch (found) {
      case Found::kFile:
      // An unlistable payload cannot prove the program missing, so it passes and later disks are
      // not searched.
      case Found::kUnknown:
        return true;
      case Found::kNotExecutable:
        error = prefix + "\"" + name + "\" in " + disk.files +
                " is not executable; the installation program is started as it is (chmod +x it)";
        return false;
      case Found::kDirectory:
        error = prefix + "\"" + name + "\" in disk " + std::to_string(i + 1) +
                "'s files is a directory, not a program";
        return false;
      case Found::kNo:
        break;
    }
  }
  const std::string directory = sub_dir.empty()
                                    ? std::string("the destination")
                                    : "the destination's \"" + std::string(sub_dir) + "\"";
  error = prefix + "\"" + name + "\" is not at the top of the files of disk " + looked +
          ", which go to " + directory + ", where the program looks for it after a hard disk copy" +
          where + "; put it there or correct InstallFile";
  return false;
}

}  // namespace pack
