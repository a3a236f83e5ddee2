/*
 * Derives a first description from a folder of files and writes such text to a new file.
 * MakeStartingDescription reads the tree, has it split into diskette shares, makes a program name
 * from the folder's name and appends the keys through Line and Quoted. It creates no file itself,
 * so a caller can print the text instead; WriteNewFile is the separate step that puts it on disk.
 * Both return false with the reason in `error`.
 */
#include "tools/pack/init_description.h"

#include <cstdio>
#include <filesystem>

#include "platform/io_status.h"
#include "platform/stdio_file.h"
#include "records/records.h"
#include "tools/pack/tree_plan.h"
#include "tools/pack/tree_split.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// A TOML basic string holding `text`.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Either character would otherwise end the string or start an escape, so C:\APP becomes
    // C:\\APP.
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned char>(c));
      quoted += code;
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

// A key, its value and, aligned after them, what the shipper is to do with it.
std::string Line(const std::string& key, const std::string& value, const std::string& note = "") {
  std::string line = key + " = " + value;
  if (!note.empty()) {
    // Notes share one column while key and value take at most 34 characters; a longer line is not
    // cut, its note just starts further right.
    if (line.size() < 34) line.resize(34, ' ');
    line += "  # " + note;
  }
  return line + '\n';
}

}  // namespace

std::string ProgramNameFor(const std::string& folder) {
  std::string name;
  for (const char c : folder) {
    // The limit counts characters kept, not characters read: "My Tools 2024" gives MYTOOLS2.
    if (name.size() == 8) break;
    if (c >= 'a' && c <= 'z') {
      name += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      name += c;
    }
  }
  return name.empty() ? "SETUP" : name;
}

bool MakeStartingDescription(const std::string& tree, const std::string& description,
                             std::string& text, std::vector<std::string>& notes,
                             std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(tree, ec)) {
    error = tree + ": not a directory";
    return false;
  }
  // Made absolute and normal first, so that the last component is a real folder name even when the
  // tree is given as ".".
  fs::path absolute_tree = fs::absolute(tree, ec).lexically_normal();
  if (absolute_tree.filename().empty()) absolute_tree = absolute_tree.parent_path();  // "DIR/"
  std::vector<TreeEntry> entries;
  if (!ReadTree(absolute_tree.string(), entries, error)) return false;
  // Every disk has a label and none is bootable: a shipper who makes one bootable builds
  // again and the builder says whether the tree still fills the same diskettes.
  const DiskReserve labelled{0, 1};
  std::vector<DiskShare> shares;
  if (!SplitTree(entries, std::span(&labelled, 1), shares, error)) {
    error = (absolute_tree / error).string();
    return false;
  }
  if (shares.empty()) {
    error = tree + ": holds no files";
    return false;
  }
  if (shares.size() > static_cast<std::size_t>(records::kMaxDisks)) {
    error = tree + ": fills " + std::to_string(shares.size()) + " diskettes; a set holds at most " +
            std::to_string(records::kMaxDisks);
    return false;
  }

  const fs::path folder = absolute_tree.filename();
  const std::string name = ProgramNameFor(folder.string());
  const bool to_output = description == "-";
  fs::path description_dir = to_output ? fs::path(".") : fs::path(description).parent_path();
  if (description_dir.empty()) description_dir = ".";
  // The tree is written relative to the description's folder: /work/app described in
  // /work/out/app.toml becomes ../app. The result is empty when no relative path exists, as
  // between two drives, and the absolute path is used then.
  fs::path relative =
      absolute_tree.lexically_relative(fs::absolute(description_dir, ec).lexically_normal());
  if (relative.empty()) relative = absolute_tree;
  const std::string count = std::to_string(shares.size());

  text = "# The description of a distribution of " + folder.string() +
         ", written by quenby-pack init.\n"
         "# Every value marked PLACEHOLDER is a starting value: replace it with the product's\n"
         "# own before shipping (docs/description.md says what each key does and how long\n"
         "# it may be). Build with: quenby-pack " +
         (to_output ? std::string("DESCRIPTION.toml") : fs::path(description).filename().string()) +
         " -o " + name +
         "\n"
         "# The disks without Files or Payload share the Tree, in the tree's order; the\n"
         "# builder says when the tree fills another number of diskettes than given here.\n\n";
  text += Line("ExeName", Quoted(name), "PLACEHOLDER: the program's name, without .EXE");
  text += Line("Version", Quoted("1.0"), "PLACEHOLDER");
  text += Line("ProductTitle", Quoted(name), "PLACEHOLDER: the product's name");
  text +=
      Line("LongDescription", Quoted(name + " - placeholder description"), "PLACEHOLDER: one line");
  text += Line("CopyrightLine", Quoted("Copyright (C) the vendor - placeholder"), "PLACEHOLDER");
  text += Line("HDDCopy", "true", "the copy to a hard disk is offered");
  text += Line("DftDstPath", Quoted("C:\\" + name), "PLACEHOLDER: the default destination");
  text += Line("Tree", Quoted(relative.generic_string()), "the folder spread over the disks");
  for (std::size_t i = 0; i < shares.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    text += "\n# " + DescribeShare(static_cast<int>(i) + 1, "", shares[i]) + "\n[[Disk]]\n";
    text += Line("FileName", Quoted("DISK" + number + ".EXE"));
    text += Line("DstSubDir", Quoted(name), "the same on every disk of the Tree");
    // A volume label holds at most 11 characters, so the name yields to the underscore and the
    // number. As the name has at most 8 characters, two digits still fit uncut: MYTOOLS2_10 is
    // exactly 11.
    text += Line("Label", Quoted(name.substr(0, 11 - number.size() - 1) + "_" + number),
                 "PLACEHOLDER: the volume label");
    text += Line("Title", Quoted(name), "PLACEHOLDER: the paper label's first line");
    text += Line("SubTitle", Quoted("Disk " + number + " of " + count), "PLACEHOLDER");
    text += Line("DiskRef", Quoted(name + "-" + number), "PLACEHOLDER");
    notes.push_back(DescribeShare(static_cast<int>(i) + 1, "DISK" + number + ".EXE", shares[i]));
  }
  return true;
}

bool WriteNewFile(const std::string& output, const std::string& text, std::string& error) {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link also counts as existing.
  if (fs::exists(fs::symlink_status(output, ec))) {
    error = output +
            ": exists already; init never replaces a file (choose another -o or "
            "remove it)";
    return false;
  }
  // Exclusive mode makes the open fail if the file has appeared since the check above, instead of
  // truncating it.
  platform::FilePtr out(std::fopen(output.c_str(), "wx"));
  if (!out) {
    const platform::Result failure = platform::LastLibraryFailure();
    error = output + (failure.kind == platform::ResultKind::kExists
                          ? ": exists already; init never replaces a file"
                          : ": cannot be created: " + failure.message);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size() &&
                       std::fflush(out.get()) == 0;
  // A write or flush error is read here because closing and removing can change the library's last
  // error.
  const platform::Result failure = platform::LastLibraryFailure();
  // fclose stands first in the condition so that the stream is closed after a failed write too;
  // release() keeps FilePtr from closing it a second time.
  if (std::fclose(out.release()) != 0 || !written) {
    fs::remove(output, ec);
    error = output + ": write failed: " + failure.message;
    return false;
  }
  return true;
}

}  // namespace pack
