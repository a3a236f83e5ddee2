// FAT12 volumes and their host files: an image read whole into memory, the sectors that
// changed written back in place, and the format of a slot's image file or block device.
// Each of these writes in as few calls as the changed sectors allow and syncs once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fat12_file.h"
#include "platform/floppy_slot.h"
#include "platform/posix/error_status.h"
#include "platform/posix/unique_fd.h"

namespace platform {

using fat12::kImageBytes;
using fat12::kSectors;
using fat12::SectorRun;
using fat12::Volume;
namespace {

// Unchanged sectors between two changed ones that a commit writes again as they are,
// so that a few scattered directory and FAT sectors go out with the data in one write.
constexpr std::uint32_t kCommitJoinGap = 64;

std::string Reason(const std::string& path, int error) { return path + ": " + ErrorText(error); }

// A failure the system reported, its text after the path.
Result SystemFailure(const std::string& path, int error_number) {
  return ResultOfError(error_number, Reason(path, error_number));
}

Result Fail(ResultKind kind, std::string message) { return Failure(kind, std::move(message)); }

// Writes each run of the image at its place in the file, then syncs the file once.
Result WriteRuns(int fd, const std::string& path, std::span<const std::uint8_t> image,
                 const std::vector<fat12::SectorRun>& runs) {
  for (const SectorRun& run : runs) {
    const std::size_t offset = static_cast<std::size_t>(run.first) * fat12::kSectorBytes;
    const std::size_t bytes = static_cast<std::size_t>(run.count) * fat12::kSectorBytes;
    std::size_t done = 0;
    while (done < bytes) {
      const ssize_t put =
          pwrite(fd, image.data() + offset + done, bytes - done, static_cast<off_t>(offset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        return SystemFailure(path, put < 0 ? errno : EIO);
      }
      done += static_cast<std::size_t>(put);
    }
  }
  if (fdatasync(fd) != 0) return SystemFailure(path, errno);
  return {};
}

// Reads the start of the file into `image` (zero already), up to its size: `have` is
// how much of it the file holds. Only the stretches the file system holds data for are
// read; a hole, or space reserved but never written (as in a freshly formatted image's
// data area), reads as zeros, which the buffer already is. Reading those would fill the
// page cache with zero pages that the writes following would then have to replace,
// which costs those writes and their sync more than the read itself. One read for each
// stretch; more only when the system returns it in parts.
bool ReadImage(int fd, std::span<std::uint8_t> image, std::size_t& have) {
  have = 0;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  // A device's size is not in st_size: it has the whole image unless a read ends early.
  std::size_t end = image.size();
  if (S_ISREG(st.st_mode)) end = std::min<std::size_t>(end, static_cast<std::size_t>(st.st_size));
  std::size_t at = 0;
  while (at < end) {
    std::size_t stop = end;
    // Where the file system cannot tell (or the file is a device), all of it is data.
    const off_t data = lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // nothing but a hole to the end
    if (data >= 0) {
      at = std::min<std::size_t>(static_cast<std::size_t>(data), end);
      const off_t hole = lseek(fd, data, SEEK_HOLE);
      if (hole >= 0) stop = std::min<std::size_t>(static_cast<std::size_t>(hole), end);
    }
    while (at < stop) {
      const ssize_t got = pread(fd, image.data() + at, stop - at, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) {
        // The file ended early (it shrank since its size was read).
        have = at;
        return true;
      }
      at += static_cast<std::size_t>(got);
    }
  }
  have = end;
  return true;
}

// Grows a short image file to the whole diskette before anything says it is formatted
// or any old byte is overwritten: a host disk that cannot hold it fails here.
bool ReserveImageFile(int fd, off_t size) {
  if (size >= static_cast<off_t>(fat12::kImageBytes)) return true;
  const int grown = posix_fallocate(fd, 0, fat12::kImageBytes);
  if (grown == 0) return true;
  if (grown != EOPNOTSUPP && grown != EINVAL) {
    errno = grown;
    return false;
  }
  return ftruncate(fd, fat12::kImageBytes) == 0;
}

// The system files of DERVANTO_SYSTEM_FILES: the two start-up files first (they must be
// the first entries of the root directory, hidden, system and read-only), then the rest
// in name order.
Result SystemFiles(const std::string& directory, std::vector<std::string>& names) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return SystemFailure(directory, errno);
  names.clear();
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (stat((directory + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) return SystemFailure(directory, read_error);
  auto rank = [](const std::string& name) {
    const std::string packed = fat12::PackShortName(name);
    if (packed == "IO      SYS" || packed == "IBMBIO  COM") return 0;
    if (packed == "MSDOS   SYS" || packed == "IBMDOS  COM") return 1;
    return 2;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return rank(a) != rank(b) ? rank(a) < rank(b)
                              : fat12::PackShortName(a) < fat12::PackShortName(b);
  });
  if (names.empty()) return Fail(ResultKind::kNotFound, directory + ": no system files found");
  for (const std::string& name : names) {
    if (!fat12::IsValidShortName(name)) {
      return Fail(ResultKind::kInvalid, directory + "/" + name + ": not a valid 8.3 name");
    }
  }
  return {};
}

Result ReadHostFile(const std::string& path, std::vector<std::uint8_t>& data) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsOpen()) return SystemFailure(path, errno);
  data.clear();
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemFailure(path, errno);
    if (got == 0) break;
    data.insert(data.end(), chunk, chunk + got);
    if (data.size() > fat12::kImageBytes) {
      return Fail(ResultKind::kFull, path + ": larger than a diskette");
    }
  }
  return {};
}

Result AddSystemFiles(fat12::Volume& volume, const std::string& directory) {
  std::vector<std::string> names;
  if (Result listed = SystemFiles(directory, names); !listed.Ok()) return listed;
  for (const std::string& name : names) {
    const std::string source = directory + "/" + name;
    std::vector<std::uint8_t> data;
    if (Result read = ReadHostFile(source, data); !read.Ok()) return read;
    struct stat st {};
    const std::time_t modified = stat(source.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    if (Result written = volume.WriteSystemFile(name, data, modified); !written.Ok()) {
      written.message = "system file " + written.message;
      return written;
    }
  }
  return {};
}

// Writes a formatted volume to the open file or device: every sector for a full format,
// the changed sectors alone for a quick one. A regular file's full format writes, in one
// call from its start, the changed sectors and every byte the file held before; the part
// it never held is zero from the reservation already (the file system keeps it as
// reserved, unwritten space), so writing those zeros out again would only add to this
// program's sync a megabyte that the extraction writing over it syncs anyway.
Result WriteFormatted(int fd, const std::string& path, Volume& volume, bool full) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return SystemFailure(path, errno);
  std::vector<SectorRun> runs = volume.TakeChanges(0);
  const bool regular = S_ISREG(st.st_mode);
  if (regular && !ReserveImageFile(fd, st.st_size)) return SystemFailure(path, errno);
  if (full && regular) {
    std::uint32_t end = 0;
    for (const SectorRun& run : runs) end = std::max(end, run.first + run.count);
    const std::uint64_t held =
        (static_cast<std::uint64_t>(st.st_size) + fat12::kSectorBytes - 1) / fat12::kSectorBytes;
    end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(end, held), fat12::kSectors));
    runs = {SectorRun{0, end}};
  } else if (full) {
    runs = {SectorRun{0, kSectors}};
  }
  return WriteRuns(fd, path, volume.Image(), runs);
}

// The medium an image was read from: its descriptor and the identity it had then.
class OpenMedium final : public fat12::HostMedium {
 public:
  OpenMedium(UniqueFd fd, const floppy::MediumId& medium) : fd_(std::move(fd)), medium_(medium) {}
  int fd() const { return fd_.get(); }
  // True while the slot's path still names the medium that was read, as the floppy slot
  // code tells diskettes apart.
  bool StillInSlot(const std::string& path) const {
    const floppy::SlotInfo slot = floppy::InspectPath(path);
    return (slot.state == floppy::SlotState::kImage || slot.state == floppy::SlotState::kDevice) &&
           slot.medium == medium_;
  }

 private:
  UniqueFd fd_;
  floppy::MediumId medium_;
};

}  // namespace

std::unique_ptr<fat12::Volume> OpenFat12Volume(const std::string& host_path, bool writable,
                                               Result& failure) {
  const floppy::SlotInfo slot = floppy::InspectPath(host_path);
  if (slot.state == floppy::SlotState::kEmpty) {
    failure = ResultOfError(ENOENT, host_path + ": no diskette (the image does not exist)");
    return nullptr;
  }
  if (slot.state != floppy::SlotState::kImage && slot.state != floppy::SlotState::kDevice) {
    failure = Fail(ResultKind::kInvalid, host_path + ": not a diskette image or floppy drive");
    return nullptr;
  }
  if (writable && slot.write_protected) {
    failure = Result{ResultKind::kWriteProtected, EACCES,
                     host_path + ": the diskette is write-protected"};
    return nullptr;
  }
  // The descriptor that reads the image is the one the commit writes through, so the
  // changes can only reach the medium they were made for.
  UniqueFd fd(open(host_path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  floppy::MediumId medium;
  if (!fd.IsOpen() || !floppy::MediumOfDescriptor(fd.get(), medium)) {
    failure = SystemFailure(host_path, errno);
    return nullptr;
  }
  PageBuffer image = PageBuffer::Zeroed(kImageBytes, PageBuffer::Use::kFilledWhole);
  if (image.size() != kImageBytes) {
    failure = Fail(ResultKind::kNoMemory, host_path + ": out of memory for the diskette's image");
    return nullptr;
  }
  std::size_t have = 0;
  if (!ReadImage(fd.get(), image.Bytes(), have)) {
    failure = SystemFailure(host_path, errno);
    return nullptr;
  }
  image.Shrink(have);
  auto volume = fat12::Volume::FromPageBuffer(std::move(image), writable, failure);
  if (!volume) {
    failure.message = host_path + ": " + failure.message;
    return nullptr;
  }
  // A volume only read needs the file no longer.
  volume->SetHost(host_path,
                  writable ? std::make_unique<OpenMedium>(std::move(fd), medium) : nullptr);
  return volume;
}

Result CommitFat12Volume(fat12::Volume& volume) {
  const std::string& host_path_ = volume.HostPath();
  if (!volume.Writable()) {
    return Fail(ResultKind::kWriteProtected, host_path_ + ": the volume is open for reading only");
  }
  if (volume.Host() == nullptr)
    return Fail(ResultKind::kInvalid, "the volume has no image file to write");
  auto& medium = static_cast<OpenMedium&>(*volume.Host());
  if (!medium.StillInSlot(host_path_)) {
    return Result{ResultKind::kOther, ESTALE,
                  host_path_ +
                      ": the diskette was changed while it was being written; nothing was "
                      "written to the diskette now in the drive"};
  }
  const std::vector<SectorRun> runs = volume.TakeChanges(kCommitJoinGap);
  if (runs.empty()) return {};
  // Every write goes in place through the descriptor that read the image (the sync in
  // WriteRuns makes them safe on the medium; the descriptor stays open for a later commit
  // and is closed with the volume).
  return WriteRuns(medium.fd(), host_path_, volume.Image(), runs);
}

Result FormatFat12(const std::string& host_path, const fat12::FormatOptions& options) {
  fat12::FormatReport report;
  return FormatFat12(host_path, options, report);
}

Result FormatFat12(const std::string& host_path, const fat12::FormatOptions& options,
                   fat12::FormatReport& report) {
  if (!fat12::IsValidLabel(options.label)) {
    return Fail(ResultKind::kInvalid, "\"" + options.label + "\": not a valid volume label");
  }
  const floppy::SlotInfo slot = floppy::InspectPath(host_path);
  if (slot.state == floppy::SlotState::kUnusable) {
    return Fail(ResultKind::kInvalid, host_path + ": not a diskette image or floppy drive");
  }
  if (slot.state == floppy::SlotState::kImage && slot.write_protected) {
    return Result{ResultKind::kWriteProtected, EACCES,
                  host_path + ": the diskette is write-protected"};
  }
  const auto volume = fat12::Volume::Blank(options);
  if (!volume) {
    return Fail(ResultKind::kNoMemory, host_path + ": out of memory for the diskette's image");
  }
  if (!options.system_files_dir.empty()) {
    if (Result added = AddSystemFiles(*volume, options.system_files_dir); !added.Ok()) {
      return added;
    }
  }
  // A slot with no image yet: the file is created once and then written in place like
  // any other.
  const bool created = slot.state == floppy::SlotState::kEmpty;
  UniqueFd fd(open(host_path.c_str(), O_WRONLY | O_CLOEXEC | (created ? O_CREAT : 0), 0666));
  if (!fd.IsOpen()) return SystemFailure(host_path, errno);
  Result written = WriteFormatted(fd.get(), host_path, *volume, !options.quick);
  if (!fd.Close() && written.Ok()) written = SystemFailure(host_path, errno);
  if (!written.Ok()) {
    // The image made here is not a diskette: take it away again.
    if (created) unlink(host_path.c_str());
    return written;
  }
  report.free_bytes = volume->FreeBytes();
  return {};
}

}  // namespace platform
