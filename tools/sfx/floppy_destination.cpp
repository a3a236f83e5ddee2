// Extraction into a floppy slot: every entry of the archive goes through the FAT12 module
// into the slot's image. Names get the checks a directory destination gives them (no
// "..", no absolute names, no links) and must also be valid 8.3 names. Each file is
// written whole or not at all; the image is written once, at the end.
#include "tools/sfx/floppy_destination.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "fat12/fat12.h"
#include "payload/entry_checks.h"
#include "payload/payload_format.h"
#include "platform/fat12_file.h"
#include "platform/termination.h"
#include "tools/sfx/interruption.h"

namespace sfx {
namespace {

int ReadFailure(struct archive* a, std::string& error) {
  const char* why = archive_error_string(a);
  // libarchive says "truncated" or "Premature end" when its input ends inside an entry.
  const bool truncated = why != nullptr && (std::strstr(why, "runcated") != nullptr ||
                                            std::strstr(why, "Premature end") != nullptr);
  error = std::string(truncated ? "the archive ends early: " : "damaged archive: ") +
          (why != nullptr ? why : "unreadable data");
  return truncated ? payload::kExitTruncated : payload::kExitDamaged;
}

// The entry's name inside the volume ("DIR/FILE.EXT", below `subdirectory`); a payload
// status with the reason for a refusal.
int PlanName(struct archive_entry* entry, const std::string& subdirectory, std::string& target,
             std::string& reason) {
  std::vector<std::string_view> parts;
  if (const int status = payload::CheckEntry(entry, archive_entry_pathname(entry),
                                             payload::DisketteRules(subdirectory), parts, reason);
      status != payload::kExitOk) {
    return status;
  }
  target = subdirectory;
  for (const std::string_view part : parts) {
    if (!target.empty()) target += '/';
    target += part;
  }
  return payload::kExitOk;
}

// The whole data of the current entry `entry`, its declared size whatever its blocks
// cover, at most `limit` bytes: a file larger than the diskette cannot fit and is not
// read further. The data ends up in `copy`, or, when `blocks_stay` and it came as one
// block, in `data` pointing at that block itself; `data` names the bytes either way.
int ReadData(struct archive* a, struct archive_entry* entry, std::uint64_t limit, bool blocks_stay,
             std::vector<std::uint8_t>& copy, std::span<const std::uint8_t>& data, bool& too_large,
             std::string& error) {
  copy.clear();
  data = {};
  too_large = false;
  bool held = false;  // `data` is the first block, not yet copied
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) {
      // A sparse entry's last hole comes as no block: the file still has its declared
      // size, the hole's bytes zero.
      const la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
      if (declared > 0 && static_cast<std::uint64_t>(declared) > data.size() + copy.size()) {
        if (static_cast<std::uint64_t>(declared) > limit) {
          too_large = true;
          return payload::kExitOk;
        }
        if (held) {
          copy.assign(data.begin(), data.end());
          held = false;
        }
        copy.resize(static_cast<std::size_t>(declared), 0);
      }
      if (!held) data = copy;
      return payload::kExitOk;
    }
    if (r != ARCHIVE_OK) return ReadFailure(a, error);
    if (PendingInterruption() != 0) return payload::kExitOk;  // the caller stops before writing it
    if (offset < 0 || static_cast<std::uint64_t>(offset) + size > limit) {
      too_large = true;
      return payload::kExitOk;
    }
    if (blocks_stay && offset == 0 && !held && copy.empty()) {
      data = {static_cast<const std::uint8_t*>(block), size};
      held = true;
      continue;
    }
    if (held) {
      copy.assign(data.begin(), data.end());
      held = false;
    }
    // Sparse entries give their holes as gaps between blocks; a block that follows the
    // last one (the usual case) is appended without clearing its place first.
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    const std::size_t end = static_cast<std::size_t>(offset) + size;
    if (static_cast<std::size_t>(offset) == copy.size()) {
      copy.insert(copy.end(), bytes, bytes + size);
      continue;
    }
    if (copy.size() < end) copy.resize(end, 0);
    std::memcpy(copy.data() + offset, bytes, size);
  }
}

class FloppyExtractor {
 public:
  FloppyExtractor(struct archive* a, std::unique_ptr<fat12::Volume> volume, std::string slot,
                  std::string subdirectory, bool blocks_stay)
      : a_(a),
        blocks_stay_(blocks_stay),
        slot_(std::move(slot)),
        subdirectory_(std::move(subdirectory)),
        volume_(std::move(volume)) {}

  int Run(std::string& error);

 private:
  std::string Shown(const std::string& name) const {
    return slot_ + "::" + payload::EscapedName(name);
  }
  int Extract(struct archive_entry* entry, std::string& error);
  int WriteFailure(const std::string& name, const platform::Result& failure,
                   std::string& error) const;

  struct archive* a_;
  bool blocks_stay_;
  std::string slot_;
  std::string subdirectory_;
  std::unique_ptr<fat12::Volume> volume_;
};

int FloppyExtractor::WriteFailure(const std::string& name, const platform::Result& failure,
                                  std::string& error) const {
  if (failure.kind == platform::ResultKind::kFull) {
    error = Shown(name) + ": the diskette is full; nothing of the file was written";
    return payload::kExitFull;
  }
  if (failure.kind == platform::ResultKind::kInvalid) {
    error = Shown(name) + ": refused: " + failure.message;
    return payload::kExitRefused;
  }
  error = Shown(name) + ": cannot write: " + failure.message;
  return payload::kExitWriteFailed;
}

int FloppyExtractor::Extract(struct archive_entry* entry, std::string& error) {
  std::string target;
  std::string reason;
  if (const int status = PlanName(entry, subdirectory_, target, reason);
      status != payload::kExitOk) {
    // A file larger than a diskette is refused before any of it is read.
    error = slot_ +
            (status == payload::kExitFull ? ": the diskette is full: " : ": refused entry ") +
            reason;
    return status;
  }
  const bool directory = archive_entry_filetype(entry) == AE_IFDIR;
  if (directory) {
    if (target.empty()) return payload::kExitOk;  // the destination itself
    if (platform::Result made = volume_->MakeDirectory(target); !made.Ok()) {
      return WriteFailure(target, made, error);
    }
    return payload::kExitOk;
  }
  std::vector<std::uint8_t> copy;
  std::span<const std::uint8_t> data;
  bool too_large = false;
  const int read =
      ReadData(a_, entry, fat12::kImageBytes, blocks_stay_, copy, data, too_large, reason);
  if (read != payload::kExitOk) {
    error = Shown(target) + ": " + reason + "; the file was not written";
    return read;
  }
  if (const int signal_number = PendingInterruption()) {
    error = Shown(target) + ": interrupted by signal " + std::to_string(signal_number) + " (" +
            platform::SignalName(signal_number) + "); the file was not written";
    return InterruptedStatus(signal_number);
  }
  if (too_large) {
    error = Shown(target) + ": the diskette is full: the file is larger than a diskette";
    return payload::kExitFull;
  }
  // Parent directories that the archive does not list come first.
  const std::size_t slash = target.rfind('/');
  if (slash != std::string::npos) {
    if (platform::Result made = volume_->MakeDirectory(target.substr(0, slash)); !made.Ok()) {
      return WriteFailure(target, made, error);
    }
  }
  if (platform::Result written = volume_->WriteFile(target, data, archive_entry_mtime(entry));
      !written.Ok()) {
    return WriteFailure(target, written, error);
  }
  std::printf("  extracting: %s\n", payload::EscapedName(target).c_str());
  return payload::kExitOk;
}

int FloppyExtractor::Run(std::string& error) {
  std::string reason;
  for (char& c : subdirectory_) {
    if (c == '\\') c = '/';
  }
  if (!subdirectory_.empty()) {
    if (platform::Result made = volume_->MakeDirectory(subdirectory_); !made.Ok()) {
      return WriteFailure(subdirectory_, made, error);
    }
  }
  int status = payload::kExitOk;
  for (;;) {
    if (const int signal_number = PendingInterruption()) {
      error = slot_ + ": interrupted by signal " + std::to_string(signal_number) + " (" +
              platform::SignalName(signal_number) + ")";
      status = InterruptedStatus(signal_number);
      break;
    }
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a_, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      status = ReadFailure(a_, reason);
      error = slot_ + ": " + reason;
      break;
    }
    status = Extract(entry, error);
    if (status != payload::kExitOk) break;
  }
  // The files extracted whole are written even when a later one failed or a signal came,
  // as a directory destination keeps them; the failing file left no trace in the volume.
  // A signal during the commit is only noted: the image is written whole.
  if (const platform::Result committed = platform::CommitFat12Volume(*volume_); !committed.Ok()) {
    if (status == payload::kExitOk) {
      error = committed.message;
      status = committed.kind == platform::ResultKind::kFull ? payload::kExitFull
                                                             : payload::kExitWriteFailed;
    } else {
      error += "; writing the diskette failed too: " + committed.message;
    }
  }
  return status;
}

}  // namespace

FloppyVolume OpenFloppyVolume(const std::string& slot_host_path) {
  FloppyVolume opened;
  platform::Result failure;
  opened.volume = platform::OpenFat12Volume(slot_host_path, true, failure);
  if (!opened.volume) {
    opened.error = failure.message;
    opened.status = failure.kind == platform::ResultKind::kFull ? payload::kExitFull
                                                                : payload::kExitWriteFailed;
  }
  return opened;
}

int ExtractToFloppy(struct archive* a, const std::string& slot_host_path,
                    const std::string& subdirectory, std::string& error) {
  return ExtractToFloppy(a, OpenFloppyVolume(slot_host_path), slot_host_path, subdirectory,
                         /*blocks_stay=*/false, error);
}

int ExtractToFloppy(struct archive* a, FloppyVolume opened, const std::string& slot_host_path,
                    const std::string& subdirectory, bool blocks_stay, std::string& error) {
  if (!opened.volume) {
    error = opened.error;
    return opened.status;
  }
  FloppyExtractor extractor(a, std::move(opened.volume), slot_host_path, subdirectory, blocks_stay);
  return extractor.Run(error);
}

}  // namespace sfx
