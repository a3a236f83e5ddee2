// Extraction into a host directory. Every entry is checked first (entry_checks.h); the
// stub then writes it itself, relative to open directory handles (directory_handle.h):
// directories on the way are opened without following links, so that no link already in
// the destination can carry a file elsewhere, and files are created exclusively, so that
// nothing is written through an existing link. Four system calls per small file: create,
// write, set the time, close.
#include "tools/sfx/directory_destination.h"

#include <archive_entry.h>

#include <cstdio>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "payload/entry_checks.h"
#include "platform/directory_handle.h"
#include "platform/error_text.h"
#include "platform/termination.h"
#include "tools/sfx/interruption.h"

namespace sfx {
namespace {

using platform::DirectoryHandle;
using platform::EntryKind;
using platform::IoResult;
using platform::IoStatus;

// Directory handles kept open for the entries that follow; past this many they are
// closed and opened again as needed.
constexpr std::size_t kMaxOpenDirectories = 256;

// The mode of new directories on the way; the archive's own comes at the end.
constexpr unsigned kDirectoryMode = 0755;

platform::FileTime ModifiedOf(struct archive_entry* entry) {
  return {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
}

// What will be created for one entry.
struct Target {
  std::string name;  // relative to the destination, "/" separated; empty: nothing
  bool directory = false;
};

// Checks the entry's stored name and type; false with the reason for a refusal.
bool PlanEntry(struct archive_entry* entry, bool restore_directories, Target& target,
               std::string& reason) {
  // Stored names are UTF-8 (pax) or plain bytes (ustar): take them as stored.
  const char* raw = archive_entry_pathname_utf8(entry);
  if (raw == nullptr) raw = archive_entry_pathname(entry);
  std::vector<std::string_view> parts;
  if (!payload::CheckEntry(entry, raw, "/", nullptr, parts, reason)) return false;
  target = Target{};
  target.directory = archive_entry_filetype(entry) == AE_IFDIR;
  if (parts.empty()) return true;  // "./": the destination itself
  if (!restore_directories) {
    // Flat extraction: directories are not made, files keep their last component.
    if (!target.directory) target.name = std::string(parts.back());
    return true;
  }
  for (std::string_view part : parts) {
    if (!target.name.empty()) target.name += '/';
    target.name += part;
  }
  return true;
}

std::string_view Parent(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

std::string Leaf(std::string_view name) {
  const auto slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

class DirectoryExtractor {
 public:
  DirectoryExtractor(payload::ArchiveSource& source, std::string directory,
                     const ExtractSettings& settings)
      : source_(source), directory_(std::move(directory)), settings_(settings) {}

  int Run(std::string& error);

 private:
  // A directory whose mode and time are set once its contents are written.
  struct Finish {
    std::string name;
    unsigned mode;
    platform::FileTime modified;
  };

  std::string Shown(std::string_view name) const {
    return directory_ + "/" + payload::EscapedName(name);
  }
  // The handle of the directory `name` (relative, "" for the destination), made when
  // missing; null with the status in `status` and the reason in `error`.
  const DirectoryHandle* OpenDirectory(std::string_view name, int& status, std::string& error);
  int ExtractDirectory(struct archive_entry* entry, const std::string& name, std::string& error);
  int ExtractFile(struct archive_entry* entry, const std::string& name, std::string& error);
  // Writes the current entry's data into `file`; a payload status.
  int CopyData(platform::NewFile& file, struct archive_entry* entry, const std::string& name,
               std::string& error);
  int Interrupted(const std::string& name, int signal_number, std::string& error);
  int SystemFailure(const std::string& name, const char* doing, const IoStatus& failure,
                    std::string& error) const;

  payload::ArchiveSource& source_;
  std::string directory_;
  ExtractSettings settings_;
  DirectoryHandle root_;
  std::unordered_map<std::string, DirectoryHandle> open_directories_;
  std::vector<Finish> finishes_;
};

int DirectoryExtractor::SystemFailure(const std::string& name, const char* doing,
                                      const IoStatus& failure, std::string& error) const {
  if (failure.result == IoResult::kFull) {
    error = Shown(name) + ": the destination is full (" + platform::ErrorText(failure) + ")";
    return payload::kExitFull;
  }
  error = Shown(name) + ": cannot " + doing + ": " + platform::ErrorText(failure);
  return payload::kExitWriteFailed;
}

int DirectoryExtractor::Interrupted(const std::string& name, int signal_number,
                                    std::string& error) {
  error = (name.empty() ? directory_ : Shown(name)) + ": interrupted by signal " +
          std::to_string(signal_number) + " (" + platform::SignalName(signal_number) + ")";
  return InterruptedStatus(signal_number);
}

const DirectoryHandle* DirectoryExtractor::OpenDirectory(std::string_view name, int& status,
                                                         std::string& error) {
  if (name.empty()) return &root_;
  if (const auto found = open_directories_.find(std::string(name));
      found != open_directories_.end()) {
    return &found->second;
  }
  const DirectoryHandle* parent = OpenDirectory(Parent(name), status, error);
  if (parent == nullptr) return nullptr;
  const std::string leaf = Leaf(name);
  IoStatus opened;
  DirectoryHandle directory = parent->OpenChild(leaf, opened);
  if (opened.result == IoResult::kNotFound) {
    if (const IoStatus made = parent->MakeChild(leaf, kDirectoryMode);
        !made.Ok() && made.result != IoResult::kExists) {
      status = SystemFailure(std::string(name), "create the directory", made, error);
      return nullptr;
    }
    directory = parent->OpenChild(leaf, opened);
  }
  if (!opened.Ok()) {
    if (parent->KindOf(leaf) == EntryKind::kLink) {
      error = Shown(name) + ": refused: a file would be written through this symbolic link";
      status = payload::kExitRefused;
    } else {
      status = SystemFailure(std::string(name), "open the directory", opened, error);
    }
    return nullptr;
  }
  // The callers use a parent's handle only before they open the next directory.
  if (open_directories_.size() >= kMaxOpenDirectories) open_directories_.clear();
  return &open_directories_.emplace(std::string(name), std::move(directory)).first->second;
}

int DirectoryExtractor::ExtractDirectory(struct archive_entry* entry, const std::string& name,
                                         std::string& error) {
  int status = payload::kExitOk;
  const DirectoryHandle* parent = OpenDirectory(Parent(name), status, error);
  if (parent == nullptr) return status;
  const std::string leaf = Leaf(name);
  if (const EntryKind kind = parent->KindOf(leaf);
      kind != EntryKind::kNone && kind != EntryKind::kDirectory) {
    if (!settings_.overwrite) {
      std::fprintf(stderr, "%s: exists, not overwritten (use -o to replace it)\n",
                   Shown(name).c_str());
      return payload::kExitOk;
    }
    if (const IoStatus removed = parent->Remove(leaf); !removed.Ok()) {
      return SystemFailure(name, "replace", removed, error);
    }
  }
  if (OpenDirectory(name, status, error) == nullptr) return status;
  finishes_.push_back(
      {name, static_cast<unsigned>(archive_entry_perm(entry) & 0777), ModifiedOf(entry)});
  return payload::kExitOk;
}

int DirectoryExtractor::CopyData(platform::NewFile& file, struct archive_entry* entry,
                                 const std::string& name, std::string& error) {
  struct archive* a = source_.Get();
  la_int64_t position = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) {
      const int status = source_.DescribeReadFailure("unreadable data", error);
      error = Shown(name) + ": " + error;
      return status;
    }
    if (offset != position) {
      // A sparse entry: its holes are gaps between blocks.
      if (const IoStatus moved = file.Seek(offset); !moved.Ok()) {
        return SystemFailure(name, "write", moved, error);
      }
      position = offset;
    }
    std::span bytes(static_cast<const std::uint8_t*>(block), size);
    while (!bytes.empty()) {
      std::size_t written = 0;
      const IoStatus put = file.Write(bytes, written);
      if (const int signal_number = PendingInterruption()) {
        return Interrupted(name, signal_number, error);
      }
      if (put.result == IoResult::kInterrupted) continue;
      if (!put.Ok()) return SystemFailure(name, "write", put, error);
      bytes = bytes.subspan(written);
      position += static_cast<la_int64_t>(written);
    }
    if (const int signal_number = PendingInterruption()) {
      return Interrupted(name, signal_number, error);
    }
  }
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > position) {
    if (const IoStatus resized = file.Resize(archive_entry_size(entry)); !resized.Ok()) {
      return SystemFailure(name, "write", resized, error);
    }
  }
  return payload::kExitOk;
}

int DirectoryExtractor::ExtractFile(struct archive_entry* entry, const std::string& name,
                                    std::string& error) {
  int status = payload::kExitOk;
  const DirectoryHandle* parent = OpenDirectory(Parent(name), status, error);
  if (parent == nullptr) return status;
  const std::string leaf = Leaf(name);
  // Permissions only: no set-user-ID, set-group-ID or sticky bits from an archive.
  const auto mode = static_cast<unsigned>(archive_entry_perm(entry) & 0777);
  IoStatus created;
  platform::NewFile file = parent->CreateFile(leaf, mode, created);
  if (created.result == IoResult::kExists) {
    if (!settings_.overwrite) {
      std::fprintf(stderr, "%s: exists, not overwritten (use -o to replace it)\n",
                   Shown(name).c_str());
      return payload::kExitOk;
    }
    // A file or a link in its place is replaced, never followed.
    if (parent->KindOf(leaf) == EntryKind::kDirectory) {
      error = Shown(name) + ": cannot write: a directory stands in its place";
      return payload::kExitWriteFailed;
    }
    if (const IoStatus removed = parent->Remove(leaf);
        !removed.Ok() && removed.result != IoResult::kNotFound) {
      return SystemFailure(name, "replace", removed, error);
    }
    file = parent->CreateFile(leaf, mode, created);
  }
  if (!created.Ok()) return SystemFailure(name, "create", created, error);
  std::printf("  extracting: %s\n", payload::EscapedName(name).c_str());
  status = CopyData(file, entry, name, error);
  if (status == payload::kExitOk) {
    if (const IoStatus timed = file.SetModified(ModifiedOf(entry)); !timed.Ok()) {
      std::fprintf(stderr, "%s: cannot set its time: %s\n", Shown(name).c_str(),
                   platform::ErrorText(timed).c_str());
    }
    if (const IoStatus closed = file.Close();
        !closed.Ok() && closed.result != IoResult::kInterrupted) {
      status = SystemFailure(name, "write", closed, error);
    }
  }
  if (status != payload::kExitOk) {
    // The file being written goes: closed first, then removed (a failure to remove it
    // leaves nothing else to do).
    (void)file.Close();
    (void)parent->Remove(leaf);
    if (status == payload::kExitFull || status == payload::kExitWriteFailed || status > 128) {
      error += "; the partial file was removed";
    }
  }
  return status;
}

int DirectoryExtractor::Run(std::string& error) {
  if (const IoStatus made = platform::MakeDirectoryPath(directory_); !made.Ok()) {
    error = directory_ + ": cannot create the destination: " + platform::ErrorText(made);
    return made.result == IoResult::kFull ? payload::kExitFull : payload::kExitWriteFailed;
  }
  IoStatus entered;
  root_ = DirectoryHandle::Open(directory_, entered);
  if (!entered.Ok()) {
    error = directory_ + (entered.result == IoResult::kNotDirectory
                              ? ": the destination is not a directory"
                              : ": cannot enter the destination: " + platform::ErrorText(entered));
    return payload::kExitWriteFailed;
  }
  // Modes are the archive's own, not narrowed by the caller's mode mask.
  const platform::FullModes full_modes;
  struct archive* a = source_.Get();
  int status = payload::kExitOk;
  for (;;) {
    if (const int signal_number = PendingInterruption()) {
      status = Interrupted("", signal_number, error);
      break;
    }
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      status = source_.DescribeReadFailure("unreadable data", error);
      error = directory_ + ": " + error;
      break;
    }
    Target target;
    std::string reason;
    if (!PlanEntry(entry, settings_.restore_directories, target, reason)) {
      error = directory_ + ": refused entry " + reason;
      status = payload::kExitRefused;
      break;
    }
    if (target.name.empty()) continue;  // nothing to create; its data is skipped
    status = target.directory ? ExtractDirectory(entry, target.name, error)
                              : ExtractFile(entry, target.name, error);
    if (status != payload::kExitOk) break;
  }
  if (status == payload::kExitOk) {
    // Directories get their final modes and times now, after their contents; the
    // deepest first.
    for (auto it = finishes_.rbegin(); it != finishes_.rend(); ++it) {
      const DirectoryHandle* directory = OpenDirectory(it->name, status, error);
      if (directory == nullptr) break;
      if (const IoStatus set = directory->SetModeAndTime(it->mode, it->modified); !set.Ok()) {
        std::fprintf(stderr, "%s: cannot set its mode or time: %s\n", Shown(it->name).c_str(),
                     platform::ErrorText(set).c_str());
      }
    }
  }
  return status;
}

}  // namespace

int ExtractToDirectory(payload::ArchiveSource& source, const std::string& directory,
                       const ExtractSettings& settings, std::string& error) {
  DirectoryExtractor extractor(source, directory, settings);
  return extractor.Run(error);
}

}  // namespace sfx
