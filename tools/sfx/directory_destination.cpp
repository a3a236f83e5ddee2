// Extraction into a host directory. Every entry is checked first (entry_checks.h); the
// stub then writes it itself, relative to open directory handles (directory_handle.h):
// directories on the way are opened without following links, so that no link already in
// the destination can carry a file elsewhere, and files are created exclusively, so that
// nothing is written through an existing link. Four system calls per small file: create,
// write, set the time, close. Directories and small files are written by a second
// thread while the archive is read on (write_queue.h), a larger file once the entries
// before it are written. The room left is asked for once and then reckoned (free_room.h).
// Names are matched whatever their letter case (case_matched_names.h).
#include "tools/sfx/directory_destination.h"

#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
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
#include "tools/sfx/free_room.h"
#include "tools/sfx/interruption.h"
#include "tools/sfx/write_queue.h"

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

std::string_view Parent(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

std::string Leaf(std::string_view name) {
  const auto slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// What the entry `entry`, written as `target`, asks for, into `header` (whose strings
// keep their memory).
void ReadHeader(struct archive_entry* entry, const Target& target, EntryHeader& header) {
  header.name = target.name;
  header.leaf = Leaf(target.name);
  header.shown = payload::EscapedName(target.name);
  header.directory = target.directory;
  // Permissions only: no set-user-ID, set-group-ID or sticky bits from an archive.
  header.mode = static_cast<unsigned>(archive_entry_perm(entry) & 0777);
  header.modified = ModifiedOf(entry);
  header.size.reset();
  if (archive_entry_size_is_set(entry)) header.size = archive_entry_size(entry);
}

// The data of a file entry, one run at a time.
class EntryData {
 public:
  // The next run and its offset in the file, `end` set after the last; a payload status,
  // the reason for a failure in `reason`.
  virtual int Next(std::int64_t& offset, std::span<const std::uint8_t>& bytes, bool& end,
                   std::string& reason) = 0;

 protected:
  ~EntryData() = default;
};

// The current entry's data as the archive gives it.
class ArchiveData final : public EntryData {
 public:
  explicit ArchiveData(payload::ArchiveSource& source) : source_(source) {}
  int Next(std::int64_t& offset, std::span<const std::uint8_t>& bytes, bool& end,
           std::string& reason) override {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t at = 0;
    const int r = archive_read_data_block(source_.Get(), &block, &size, &at);
    end = r == ARCHIVE_EOF;
    if (end) return payload::kExitOk;
    if (r != ARCHIVE_OK) return source_.DescribeReadFailure("unreadable data", reason);
    offset = at;
    bytes = std::span(static_cast<const std::uint8_t*>(block), size);
    return payload::kExitOk;
  }

 private:
  payload::ArchiveSource& source_;
};

// The data of a file read ahead, then how its reading ended.
class ReadAheadData final : public EntryData {
 public:
  explicit ReadAheadData(const ReadAheadEntry& file) : file_(file) {}
  int Next(std::int64_t& offset, std::span<const std::uint8_t>& bytes, bool& end,
           std::string& reason) override {
    end = false;
    if (next_ == file_.runs.size()) {
      reason = file_.read_reason;
      end = file_.read_status == payload::kExitOk;
      return file_.read_status;
    }
    const ReadAheadEntry::Run& run = file_.runs[next_++];
    offset = run.offset;
    bytes = std::span(file_.bytes).subspan(run.start, run.length);
    return payload::kExitOk;
  }

 private:
  const ReadAheadEntry& file_;
  std::size_t next_ = 0;
};

// Whether the entry is a directory, or a file small enough to be read ahead: its declared
// size is its most (a sparse entry holds less).
bool ReadsAhead(struct archive_entry* entry, const Target& target) {
  if (target.directory) return true;
  return archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry) &&
         archive_entry_size(entry) >= 0 &&
         static_cast<std::uint64_t>(archive_entry_size(entry)) <= WriteQueue::kLargestFile;
}

// Reads the current file entry's data into `file`, to its end or to a failure.
void ReadAhead(payload::ArchiveSource& source, ReadAheadEntry& file) {
  ArchiveData data(source);
  file.bytes.reserve(static_cast<std::size_t>(file.header.size.value_or(0)));  // at most the limit
  for (;;) {
    std::int64_t offset = 0;
    std::span<const std::uint8_t> bytes;
    bool end = false;
    file.read_status = data.Next(offset, bytes, end, file.read_reason);
    if (file.read_status != payload::kExitOk || end) return;
    file.runs.push_back({offset, file.bytes.size(), bytes.size()});
    file.bytes.insert(file.bytes.end(), bytes.begin(), bytes.end());
  }
}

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

class DirectoryExtractor {
 public:
  DirectoryExtractor(payload::ArchiveSource& source, std::string directory,
                     const ExtractSettings& settings)
      : source_(source), directory_(std::move(directory)), settings_(settings) {}

  int Run(std::string& error);

 private:
  // An open directory and the file system it is on.
  struct Opened {
    DirectoryHandle handle;
    std::uint64_t volume = 0;
  };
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
  const Opened* OpenDirectory(std::string_view name, int& status, std::string& error);
  // Opens (makes when missing) the directory `leaf` in `parent`, called `name`, and keeps
  // its handle; null as OpenDirectory. `parent` may be closed meanwhile.
  const Opened* OpenChild(const DirectoryHandle& parent, std::string_view name,
                          const std::string& leaf, int& status, std::string& error);
  // kExitOk when the destination has room for the file's declared size (beside what a
  // file `leaf` in `parent` it replaces takes); kExitFull with the reason otherwise.
  int CheckRoom(const Opened& parent, const std::string& leaf, const EntryHeader& file,
                std::string& error);
  int ExtractDirectory(const EntryHeader& entry, std::string& error);
  int ExtractFile(const EntryHeader& entry, EntryData& data, std::string& error);
  // Writes an entry read ahead, on the queue's thread: what the loop of Run and the
  // Extract functions do for it when one thread does it all.
  static int WriteReadAhead(void* self, const ReadAheadEntry& entry, std::string& error);
  // Writes the entry's data into `file`; a payload status.
  int CopyData(platform::NewFile& file, const EntryHeader& entry, EntryData& data,
               std::string& error);
  int Interrupted(const std::string& name, int signal_number, std::string& error);
  int SystemFailure(const std::string& name, const char* doing, const Result& failure,
                    std::string& error) const;

  payload::ArchiveSource& source_;
  std::string directory_;
  ExtractSettings settings_;
  Opened root_;
  // Looked up by a part of a name, without a copy of it.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_map<std::string, Opened, NameHash, std::equal_to<>> open_directories_;
  std::vector<Finish> finishes_;
  FreeRoom free_room_;
  // Last, so that it ends (its thread joined) before what it writes with goes.
  WriteQueue queue_{&DirectoryExtractor::WriteReadAhead, this};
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

const DirectoryExtractor::Opened* DirectoryExtractor::OpenDirectory(std::string_view name,
                                                                    int& status,
                                                                    std::string& error) {
  // The nearest directory on the way that is open already (the destination at worst),
  // then each one after it in turn: a loop, whatever the depth.
  const Opened* directory = &root_;
  std::size_t opened = 0;  // the length of the name of `directory`
  for (std::string_view at = name; !at.empty(); at = Parent(at)) {
    if (const auto found = open_directories_.find(at); found != open_directories_.end()) {
      directory = &found->second;
      opened = at.size();
      break;
    }
  }
  while (opened < name.size()) {
    const std::size_t start = opened == 0 ? 0 : opened + 1;
    const std::size_t end = std::min(name.find('/', start), name.size());
    directory = OpenChild(directory->handle, name.substr(0, end),
                          std::string(name.substr(start, end - start)), status, error);
    if (directory == nullptr) return nullptr;
    opened = end;
  }
  return directory;
}

const DirectoryExtractor::Opened* DirectoryExtractor::OpenChild(const DirectoryHandle& parent,
                                                                std::string_view name,
                                                                const std::string& leaf,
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
  const std::uint64_t volume = directory.VolumeId();
  return &open_directories_.emplace(std::string(name), Opened{std::move(directory), volume})
              .first->second;
}

int DirectoryExtractor::CheckRoom(const Opened& parent, const std::string& leaf,
                                  const EntryHeader& file, std::string& error) {
  if (!file.size || *file.size <= 0) return payload::kExitOk;
  const auto size = static_cast<std::uint64_t>(*file.size);
  // Charged whether or not the file is written in the end: the reckoning errs on the safe side.
  if (free_room_.SurelyFits(parent.volume, size)) {
    free_room_.Charge(parent.volume, size);
    return payload::kExitOk;
  }
  const bool exists = parent.handle.KindOf(leaf) != EntryKind::kNone;
  if (exists && !settings_.overwrite) return payload::kExitOk;  // kept, not written
  // A file system that tells no sizes is left to say "full" itself.
  const std::optional<std::uint64_t> free = parent.handle.FreeBytes();
  if (!free) return payload::kExitOk;
  free_room_.Learn(parent.volume, *free);
  // A file it replaces gives its blocks back.
  const std::uint64_t room = *free + (exists ? parent.handle.StoredBytes(leaf) : 0);
  if (size <= room) {
    free_room_.Charge(parent.volume, size);
    return payload::kExitOk;
  }
  error = Shown(file.name) + ": the destination is full: the file is " + std::to_string(size) +
          " bytes, the destination has room for " + std::to_string(room) +
          "; nothing of it was written";
  return payload::kExitFull;
}

int DirectoryExtractor::ExtractDirectory(const EntryHeader& entry, std::string& error) {
  const std::string& name = entry.name;
  int status = payload::kExitOk;
  const Opened* opened = OpenDirectory(Parent(name), status, error);
  if (opened == nullptr) return status;
  const DirectoryHandle* parent = &opened->handle;
  const std::string& leaf = entry.leaf;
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
  finishes_.push_back({name, entry.mode, entry.modified});
  return payload::kExitOk;
}

int DirectoryExtractor::CopyData(platform::NewFile& file, const EntryHeader& entry, EntryData& data,
                                 std::string& error) {
  const std::string& name = entry.name;
  std::int64_t position = 0;
  for (;;) {
    std::int64_t offset = 0;
    std::span<const std::uint8_t> bytes;
    bool end = false;
    if (const int status = data.Next(offset, bytes, end, error); status != payload::kExitOk) {
      error = Shown(name) + ": " + error;
      return status;
    }
    if (end) break;
    if (offset != position) {
      // A sparse entry: its holes are gaps between blocks.
      if (const Result moved = file.Seek(offset); !moved.Ok()) {
        return SystemFailure(name, "write", moved, error);
      }
      position = offset;
    }
    while (!bytes.empty()) {
      std::size_t written = 0;
      const Result put = file.Write(bytes, written);
      if (const int signal_number = PendingInterruption()) {
        return Interrupted(name, signal_number, error);
      }
      if (put.kind == ResultKind::kInterrupted) continue;
      if (!put.Ok()) return SystemFailure(name, "write", put, error);
      bytes = bytes.subspan(written);
      position += static_cast<std::int64_t>(written);
    }
    if (const int signal_number = PendingInterruption()) {
      return Interrupted(name, signal_number, error);
    }
  }
  if (entry.size && *entry.size > position) {
    if (const Result resized = file.Resize(*entry.size); !resized.Ok()) {
      return SystemFailure(name, "write", resized, error);
    }
  }
  return payload::kExitOk;
}

int DirectoryExtractor::ExtractFile(const EntryHeader& entry, EntryData& data, std::string& error) {
  const std::string& name = entry.name;
  int status = payload::kExitOk;
  const Opened* opened = OpenDirectory(Parent(name), status, error);
  if (opened == nullptr) return status;
  const DirectoryHandle* parent = &opened->handle;
  const std::string& leaf = entry.leaf;
  status = CheckRoom(*opened, leaf, entry, error);
  if (status != payload::kExitOk) return status;
  Result created;
  platform::NewFile file = parent->CreateFile(leaf, entry.mode, created);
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
    file = parent->CreateFile(leaf, entry.mode, created);
  }
  if (!created.Ok()) return SystemFailure(name, "create", created, error);
  std::printf("  extracting: %s\n", entry.shown.c_str());
  status = CopyData(file, entry, data, error);
  if (status == payload::kExitOk) {
    if (const Result timed = file.SetModified(entry.modified); !timed.Ok()) {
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

int DirectoryExtractor::WriteReadAhead(void* self, const ReadAheadEntry& entry,
                                       std::string& error) {
  auto* extractor = static_cast<DirectoryExtractor*>(self);
  // The check Run makes before each entry.
  if (const int signal_number = PendingInterruption()) {
    return extractor->Interrupted("", signal_number, error);
  }
  if (entry.header.directory) return extractor->ExtractDirectory(entry.header, error);
  ReadAheadData data(entry);
  return extractor->ExtractFile(entry.header, data, error);
}

int DirectoryExtractor::Run(std::string& error) {
  if (const Result made = platform::MakeDirectoryPath(directory_); !made.Ok()) {
    error = directory_ + ": cannot create the destination: " + platform::SystemErrorText(made.code);
    return made.kind == ResultKind::kFull ? payload::kExitFull : payload::kExitWriteFailed;
  }
  Result entered;
  root_.handle = DirectoryHandle::Open(directory_, entered);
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
      payload::FolderRules(directory_, settings_.restore_directories, root_.handle.LongestName(),
                           root_.handle.LongestPath(), settings_.names);
  root_.volume = root_.handle.VolumeId();
  // Modes are the archive's own, not narrowed by the caller's mode mask.
  const platform::FullModes full_modes;
  CaseMatchedNames names(root_.handle);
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
    if (ReadsAhead(entry, target)) {
      ReadAheadEntry* ahead = queue_.Next();
      if (ahead == nullptr) break;
      ReadHeader(entry, target, ahead->header);
      if (!target.directory) ReadAhead(source_, *ahead);
      const bool read = ahead->read_status == payload::kExitOk;
      queue_.Commit();
      // A file whose data could not be read is written as far as it was read, then
      // fails there and is removed, as when it is written while read.
      if (!read) break;
      continue;
    }
    // A larger file once the entries before it are written, as it is read; a failure
    // among those is taken up after the loop.
    if (queue_.Finish(error) != payload::kExitOk) break;
    ArchiveData data(source_);
    EntryHeader header;
    ReadHeader(entry, target, header);
    status = ExtractFile(header, data, error);
    if (status != payload::kExitOk) break;
  }
  // An entry the queue failed came before whatever ended the loop.
  std::string queue_error;
  if (const int queue_status = queue_.Finish(queue_error); queue_status != payload::kExitOk) {
    status = queue_status;
    error = std::move(queue_error);
  }
  if (status == payload::kExitOk) {
    // Directories get their final modes and times now, after their contents; the
    // deepest first.
    for (auto it = finishes_.rbegin(); it != finishes_.rend(); ++it) {
      const Opened* directory = OpenDirectory(it->name, status, error);
      if (directory == nullptr) break;
      if (const Result set = directory->handle.SetModeAndTime(it->mode, it->modified); !set.Ok()) {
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
