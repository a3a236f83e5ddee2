// Extraction into a host directory. libarchive's disk writer does the writing with its
// secure flags; before it sees an entry we check the entry ourselves, so that anything
// that could leave the destination is refused with a clear reason and a stable status.
#include "tools/sfx/directory_destination.h"

#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tools/sfx/entry_checks.h"

namespace sfx {
namespace {

namespace fs = std::filesystem;

constexpr int kDiskFlags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                           ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                           ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

// libarchive's number for its own unclassified errors on Linux (not in its public
// header): the disk writer's security checks report with it.
constexpr int kLibarchiveMiscError = -1;

bool IsFullError(int error_number) { return error_number == ENOSPC || error_number == EDQUOT; }

struct WriterDeleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};

// What the disk writer will be asked to create for one entry.
struct Target {
  std::string name;  // relative to the destination, "/" separated; empty: skip
  bool directory = false;
};

// Checks the entry's stored name and type; false with the reason for a refusal.
bool PlanEntry(struct archive_entry* entry, bool restore_directories, Target& target,
               std::string& reason) {
  // Stored names are UTF-8 (pax) or plain bytes (ustar): take them as stored, whatever
  // the locale, and hand the same bytes to the disk writer.
  const char* raw = archive_entry_pathname_utf8(entry);
  if (raw == nullptr) raw = archive_entry_pathname(entry);
  std::vector<std::string_view> parts;
  if (!CheckEntry(entry, raw, "/", nullptr, parts, reason)) return false;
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

class DirectoryExtractor {
 public:
  DirectoryExtractor(ArchiveSource& source, std::string directory, const ExtractSettings& settings)
      : source_(source), directory_(std::move(directory)), settings_(settings) {}

  int Run(std::string& error);

 private:
  std::string Shown(const std::string& name) const { return directory_ + "/" + name; }
  // The status for a failed write of `name` (ENOSPC and EDQUOT: full), after removing
  // what was written of it.
  int WriteFailure(const std::string& name, bool remove, std::string& error);
  int ExtractEntry(struct archive_entry* entry, std::string& error);
  int CopyData(const std::string& name, std::string& error);

  ArchiveSource& source_;
  std::string directory_;
  ExtractSettings settings_;
  std::unique_ptr<struct archive, WriterDeleter> writer_;
};

int DirectoryExtractor::WriteFailure(const std::string& name, bool remove, std::string& error) {
  const int error_number = archive_errno(writer_.get());
  const char* why = archive_error_string(writer_.get());
  const std::string reason = why != nullptr ? why : std::strerror(error_number);
  if (remove) {
    // Close it first; what the writer still does to it no longer matters.
    archive_write_finish_entry(writer_.get());
    std::error_code ec;
    fs::remove(name, ec);
  }
  if (IsFullError(error_number)) {
    error = Shown(name) + ": the destination is full (" + std::strerror(error_number) + ")" +
            (remove ? "; the partial file was removed" : "");
    return kExitFull;
  }
  if (error_number == kLibarchiveMiscError) {
    // The disk writer's own checks: a link on the way, a name it will not use.
    error = Shown(name) + ": refused: " + reason;
    return kExitRefused;
  }
  error =
      Shown(name) + ": cannot write: " + reason + (remove ? "; the partial file was removed" : "");
  return kExitWriteFailed;
}

int DirectoryExtractor::CopyData(const std::string& name, std::string& error) {
  struct archive* a = source_.Get();
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return kExitOk;
    if (r != ARCHIVE_OK) {
      const int status = source_.DescribeReadFailure("unreadable data", error);
      error = Shown(name) + ": " + error + "; the partial file was removed";
      archive_write_finish_entry(writer_.get());
      std::error_code ec;
      fs::remove(name, ec);
      return status;
    }
    // Any answer but OK is a failed write: libarchive reports a failed write() as a
    // warning.
    if (archive_write_data_block(writer_.get(), block, size, offset) != ARCHIVE_OK) {
      return WriteFailure(name, true, error);
    }
  }
}

int DirectoryExtractor::ExtractEntry(struct archive_entry* entry, std::string& error) {
  Target target;
  std::string reason;
  if (!PlanEntry(entry, settings_.restore_directories, target, reason)) {
    error = directory_ + ": refused entry " + reason;
    return kExitRefused;
  }
  if (target.name.empty()) return kExitOk;  // nothing to create; its data is skipped
  std::error_code ec;
  // A link already in the destination must not carry a file elsewhere: no directory on the
  // way may be a symbolic link. (A link in the last place is replaced, with -o.)
  for (std::size_t slash = target.name.find('/'); slash != std::string::npos;
       slash = target.name.find('/', slash + 1)) {
    const std::string parent = target.name.substr(0, slash);
    if (fs::is_symlink(fs::symlink_status(parent, ec))) {
      error = Shown(target.name) + ": refused: it would be written through the symbolic link " +
              Shown(parent);
      return kExitRefused;
    }
  }
  const fs::file_status existing = fs::symlink_status(target.name, ec);
  if (fs::exists(existing)) {
    const bool merge_directory = target.directory && fs::is_directory(existing);
    if (!merge_directory && !settings_.overwrite) {
      std::fprintf(stderr, "%s: exists, not overwritten (use -o to replace it)\n",
                   Shown(target.name).c_str());
      return kExitOk;
    }
  }
  archive_entry_set_pathname(entry, target.name.c_str());
  // Permissions only: no set-user-ID, set-group-ID or sticky bits from an archive.
  archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
  const int header = archive_write_header(writer_.get(), entry);
  if (header < ARCHIVE_WARN) return WriteFailure(target.name, false, error);
  if (header == ARCHIVE_WARN) {
    std::fprintf(stderr, "%s: %s\n", Shown(target.name).c_str(),
                 archive_error_string(writer_.get()));
  }
  if (!target.directory) {
    std::printf("  extracting: %s\n", target.name.c_str());
    const int copied = CopyData(target.name, error);
    if (copied != kExitOk) return copied;
  }
  const int finished = archive_write_finish_entry(writer_.get());
  if (finished < ARCHIVE_WARN ||
      (finished == ARCHIVE_WARN && IsFullError(archive_errno(writer_.get())))) {
    return WriteFailure(target.name, !target.directory, error);
  }
  if (finished == ARCHIVE_WARN) {
    // Times or modes that this file system cannot keep: the data is there.
    std::fprintf(stderr, "%s: %s\n", Shown(target.name).c_str(),
                 archive_error_string(writer_.get()));
  }
  return kExitOk;
}

int DirectoryExtractor::Run(std::string& error) {
  std::error_code ec;
  fs::create_directories(directory_, ec);
  if (ec) {
    error = directory_ + ": cannot create the destination: " + ec.message();
    return IsFullError(ec.value()) ? kExitFull : kExitWriteFailed;
  }
  if (!fs::is_directory(directory_, ec)) {
    error = directory_ + ": the destination is not a directory";
    return kExitWriteFailed;
  }
  // Names are handed to the disk writer relative to the destination, so that its checks
  // against absolute names and links apply to the archive's names alone.
  fs::current_path(directory_, ec);
  if (ec) {
    error = directory_ + ": cannot enter the destination: " + ec.message();
    return kExitWriteFailed;
  }
  writer_.reset(archive_write_disk_new());
  if (!writer_ || archive_write_disk_set_options(writer_.get(), kDiskFlags) != ARCHIVE_OK) {
    error = directory_ + ": cannot set up the disk writer";
    return kExitWriteFailed;
  }
  struct archive* a = source_.Get();
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      const int status = source_.DescribeReadFailure("unreadable data", error);
      error = directory_ + ": " + error;
      return status;
    }
    if (r == ARCHIVE_WARN) {
      std::fprintf(stderr, "%s: %s\n", directory_.c_str(), archive_error_string(a));
    }
    const int status = ExtractEntry(entry, error);
    if (status != kExitOk) return status;
  }
  // Directories get their final modes and times now, after their contents.
  if (archive_write_close(writer_.get()) < ARCHIVE_WARN) {
    return WriteFailure(".", false, error);
  }
  return kExitOk;
}

}  // namespace

int ExtractToDirectory(ArchiveSource& source, const std::string& directory,
                       const ExtractSettings& settings, std::string& error) {
  DirectoryExtractor extractor(source, directory, settings);
  return extractor.Run(error);
}

}  // namespace sfx
