// Extraction into a host directory. Every entry is checked first (entry_checks.h); the
// stub then writes it itself, relative to open directory handles (directory_handle.h):
// directories on the way are opened without following links, so that no link already in
// the destination can carry a file elsewhere, and files are created exclusively, so that
// nothing is written through an existing link. Four system calls per small file: create,
// write, set the time, close. Names are matched whatever their letter case
// (case_matched_names.h).
#include "tools/sfx/directory_destination.h"

#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "payload/entry_checks.h"
#include "platform/directory_handle.h"
#include "platform/io_status.h"
#include "platform/termination.h"
#include "tools/sfx/case_matched_names.h"
#include "tools/sfx/interruption.h"

namespace sfx {
namespace {

using platform::DirectoryHandle;
using platform::EntryKind;
using platform::Result;
using platform::ResultKind;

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

// Checks the entry's stored name, type and size against `rules`; a payload status, with
// the reason for a refusal.
int PlanEntry(struct archive_entry* entry, const payload::DestinationRules& rules, Target& target,
              std::string& reason) {
  // Stored names are UTF-8 (pax) or plain bytes (ustar): take them as stored.
  const char* raw = archive_entry_pathname_utf8(entry);
  if (raw == nullptr) raw = archive_entry_pathname(entry);
  std::vector<std::string_view> parts;
  if (const int status = payload::CheckEntry(entry, raw, rules, parts, reason);
      status != payload::kExitOk) {
    return status;
  }
  target = Target{};
  target.directory = archive_entry_filetype(entry) == AE_IFDIR;
  if (parts.empty()) return payload::kExitOk;  // "./": the destination itself
  if (rules.flat) {
    // Flat extraction: directories are not made, files keep their last component.
    if (!target.directory) target.name = std::string(parts.back());
    return payload::kExitOk;
  }
  for (std::string_view part : parts) {
    if (!target.name.empty()) target.name += '/';
    target.name += part;
  }
  return payload::kExitOk;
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
  // Opens (makes when missing) the directory `leaf` in `parent`, called `name`, and keeps
  // its handle; null as OpenDirectory. `parent` may be closed meanwhile.
  const DirectoryHandle* OpenChild(const DirectoryHandle& parent, std::string_view name,
                                   const std::string& leaf, int& status, std::string& error);
  // kExitOk when the destination has room for the entry's declared size (beside what a
  // file `leaf` in `parent` it replaces takes); kExitFull with the reason otherwise.
  int CheckRoom(const DirectoryHandle& parent, const std::string& leaf, struct archive_entry* entry,
                const std::string& name, std::string& error) const;
  int ExtractDirectory(struct archive_entry* entry, const std::string& name, std::string& error);
  int ExtractFile(struct archive_entry* entry, const std::string& name, std::string& error);
  // Writes the current entry's data into `file`; a payload status.
  int CopyData(platform::NewFile& file, struct archive_entry* entry, const std::string& name,
               std::string& error);
  int Interrupted(const std::string& name, int signal_number, std::string& error);
  int SystemFailure(const std::string& name, const char* doing, const Result& failure,
                    std::string& error) const;

  payload::ArchiveSource& source_;
  std::string directory_;
  ExtractSettings settings_;
  DirectoryHandle root_;
  std::unordered_map<std::string, DirectoryHandle> open_directories_;
  std::vector<Finish> finishes_;
};

int DirectoryExtractor::SystemFailure(const std::string& name, const char* doing,
                                      const Result& failure, std::string& error) const {
  if (failure.kind == ResultKind::kFull) {
    error =
        Shown(name) + ": the destination is full (" + platform::SystemErrorText(failure.code) + ")";
    return payload::kExitFull;
  }
  error = Shown(name) + ": cannot " + doing + ": " + platform::SystemErrorText(failure.code);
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
  // The nearest directory on the way that is open already (the destination at worst),
  // then each one after it in turn: a loop, whatever the depth.
  const DirectoryHandle* directory = &root_;
  std::size_t opened = 0;  // the length of the name of `directory`
  for (std::string_view at = name; !at.empty(); at = Parent(at)) {
    if (const auto found = open_directories_.find(std::string(at));
        found != open_directories_.end()) {
      directory = &found->second;
      opened = at.size();
      break;
    }
  }
  while (opened < name.size()) {
    const std::size_t start = opened == 0 ? 0 : opened + 1;
    const std::size_t end = std::min(name.find('/', start), name.size());
    directory = OpenChild(*directory, name.substr(0, end),
                          std::string(name.substr(start, end - start)), status, error);
    if (directory == nullptr) return nullptr;
    opened = end;
  }
  return directory;
}

const DirectoryHandle* DirectoryExtractor::OpenChild(const DirectoryHandle& parent,
                                                     std::string_view name, const std::string& leaf,
                                                     int& status, std::string& error) {
  Result opened;
  DirectoryHandle directory = parent.OpenChild(leaf, opened);
  if (opened.kind == ResultKind::kNotFound) {
    if (const Result made = parent.MakeChild(leaf, kDirectoryMode);
        !made.Ok() && made.kind != ResultKind::kExists) {
      status = SystemFailure(std::string(name), "create the directory", made, error);
      return nullptr;
    }
    directory = parent.OpenChild(leaf, opened);
  }
  if (!opened.Ok()) {
    if (parent.KindOf(leaf) == EntryKind::kLink) {
      error = Shown(name) + ": refused: a file would be written through this symbolic link";
      status = payload::kExitRefused;
    } else {
      status = SystemFailure(std::string(name), "open the directory", opened, error);
    }
    return nullptr;
  }
  // `parent` is not used past this point: the handles may all be closed here.
  if (open_directories_.size() >= kMaxOpenDirectories) open_directories_.clear();
  return &open_directories_.emplace(std::string(name), std::move(directory)).first->second;
}

int DirectoryExtractor::CheckRoom(const DirectoryHandle& parent, const std::string& leaf,
                                  struct archive_entry* entry, const std::string& name,
                                  std::string& error) const {
  if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) <= 0) return payload::kExitOk;
  const auto size = static_cast<std::uint64_t>(archive_entry_size(entry));
  const bool exists = parent.KindOf(leaf) != EntryKind::kNone;
  if (exists && !settings_.overwrite) return payload::kExitOk;  // kept, not written
  // A file system that tells no sizes is left to say "full" itself.
  const std::optional<std::uint64_t> free = parent.FreeBytes();
  if (!free) return payload::kExitOk;
  // A file it replaces gives its blocks back.
  const std::uint64_t room = *free + (exists ? parent.StoredBytes(leaf) : 0);
  if (size <= room) return payload::kExitOk;
  error = Shown(name) + ": the destination is full: the file is " + std::to_string(size) +
          " bytes, the destination has room for " + std::to_string(room) +
          "; nothing of it was written";
  return payload::kExitFull;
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
    if (const Result removed = parent->Remove(leaf); !removed.Ok()) {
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
      if (const Result moved = file.Seek(offset); !moved.Ok()) {
        return SystemFailure(name, "write", moved, error);
      }
      position = offset;
    }
    std::span bytes(static_cast<const std::uint8_t*>(block), size);
    while (!bytes.empty()) {
      std::size_t written = 0;
      const Result put = file.Write(bytes, written);
      if (const int signal_number = PendingInterruption()) {
        return Interrupted(name, signal_number, error);
      }
      if (put.kind == ResultKind::kInterrupted) continue;
      if (!put.Ok()) return SystemFailure(name, "write", put, error);
      bytes = bytes.subspan(written);
      position += static_cast<la_int64_t>(written);
    }
    if (const int signal_number = PendingInterruption()) {
      return Interrupted(name, signal_number, error);
    }
  }
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > position) {
    if (const Result resized = file.Resize(archive_entry_size(entry)); !resized.Ok()) {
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
  status = CheckRoom(*parent, leaf, entry, name, error);
  if (status != payload::kExitOk) return status;
  // Permissions only: no set-user-ID, set-group-ID or sticky bits from an archive.
  const auto mode = static_cast<unsigned>(archive_entry_perm(entry) & 0777);
  Result created;
  platform::NewFile file = parent->CreateFile(leaf, mode, created);
  if (created.kind == ResultKind::kExists) {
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
    if (const Result removed = parent->Remove(leaf);
        !removed.Ok() && removed.kind != ResultKind::kNotFound) {
      return SystemFailure(name, "replace", removed, error);
    }
    file = parent->CreateFile(leaf, mode, created);
  }
  if (!created.Ok()) return SystemFailure(name, "create", created, error);
  std::printf("  extracting: %s\n", payload::EscapedName(name).c_str());
  status = CopyData(file, entry, name, error);
  if (status == payload::kExitOk) {
    if (const Result timed = file.SetModified(ModifiedOf(entry)); !timed.Ok()) {
      std::fprintf(stderr, "%s: cannot set its time: %s\n", Shown(name).c_str(),
                   platform::SystemErrorText(timed.code).c_str());
    }
    if (const Result closed = file.Close();
        !closed.Ok() && closed.kind != ResultKind::kInterrupted) {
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
  if (const Result made = platform::MakeDirectoryPath(directory_); !made.Ok()) {
    error = directory_ + ": cannot create the destination: " + platform::SystemErrorText(made.code);
    return made.kind == ResultKind::kFull ? payload::kExitFull : payload::kExitWriteFailed;
  }
  Result entered;
  root_ = DirectoryHandle::Open(directory_, entered);
  if (!entered.Ok()) {
    error = directory_ +
            (entered.kind == ResultKind::kNotDirectory
                 ? ": the destination is not a directory"
                 : ": cannot enter the destination: " + platform::SystemErrorText(entered.code));
    return payload::kExitWriteFailed;
  }
  // Names are held to what the destination's file system takes (a path the system can
  // open by name, parts it can store), checked before anything of the entry is made.
  const payload::DestinationRules rules =
      payload::FolderRules(directory_, settings_.restore_directories, root_.LongestName(),
                           root_.LongestPath(), settings_.names);
  // Modes are the archive's own, not narrowed by the caller's mode mask.
  const platform::FullModes full_modes;
  CaseMatchedNames names(root_);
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
    status = PlanEntry(entry, rules, target, reason);
    if (status != payload::kExitOk) {
      error = directory_ +
              (status == payload::kExitFull ? ": the destination is full: " : ": refused entry ") +
              reason;
      break;
    }
    if (target.name.empty()) continue;  // nothing to create; its data is skipped
    target.name = names.Stored(target.name);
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
      if (const Result set = directory->SetModeAndTime(it->mode, it->modified); !set.Ok()) {
        std::fprintf(stderr, "%s: cannot set its mode or time: %s\n", Shown(it->name).c_str(),
                     platform::SystemErrorText(set.code).c_str());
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
