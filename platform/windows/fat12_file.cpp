// FAT12 volumes on image files on Windows: read whole into memory, changes written back
// in place and flushed once, new diskettes formatted.
#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/fat12_file.h"
#include "platform/floppy_slot.h"
#include "platform/windows/error_status.h"
#include "platform/windows/host_files.h"
#include "platform/windows/medium.h"
#include "platform/windows/utf16.h"

namespace platform {

using fat12::kImageBytes;
using fat12::kSectors;
using fat12::SectorRun;
using fat12::Volume;
namespace {

// Unchanged sectors between two changed ones that a commit writes again as they are,
// so that a few scattered directory and FAT sectors go out with the data in one write.
constexpr std::uint32_t kCommitJoinGap = 64;

using windows::UniqueHandle;

// A failure the system reported (GetLastError), its text after the path.
Result SystemFailure(const std::string& path, DWORD error = GetLastError()) {
  return windows::ResultOfWindowsError(error, path + ": " + windows::WindowsErrorText(error));
}

Result Fail(ResultKind kind, std::string message) { return Failure(kind, std::move(message)); }

// Writes each run of the image at its place in the file, then flushes the file once.
Result WriteRuns(HANDLE file, const std::string& path, std::span<const std::uint8_t> image,
                 const std::vector<fat12::SectorRun>& runs) {
  for (const SectorRun& run : runs) {
    const std::size_t offset = static_cast<std::size_t>(run.first) * fat12::kSectorBytes;
    const std::size_t bytes = static_cast<std::size_t>(run.count) * fat12::kSectorBytes;
    if (!windows::WriteAt(file, static_cast<std::int64_t>(offset), image.data() + offset, bytes)) {
      return SystemFailure(path);
    }
  }
  if (!FlushFileBuffers(file)) return SystemFailure(path);
  return {};
}

std::int64_t SizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// Reads the start of the file into `image` (zero already), up to its size: `have` is
// how much of it the file holds.
bool ReadImage(HANDLE file, std::span<std::uint8_t> image, std::size_t& have) {
  have = 0;
  const std::int64_t size = SizeOf(file);
  if (size < 0) return false;
  const std::size_t end = std::min<std::size_t>(image.size(), static_cast<std::size_t>(size));
  std::size_t at = 0;
  while (at < end) {
    DWORD got = 0;
    OVERLAPPED from{};
    from.Offset = static_cast<DWORD>(at);
    if (!ReadFile(file, image.data() + at, static_cast<DWORD>(end - at), &got, &from)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return false;
    }
    if (got == 0) break;  // the file ended early (it shrank since its size was read)
    at += got;
  }
  have = at;
  return true;
}

// Grows a short image file to the whole diskette before anything says it is formatted
// or any old byte is overwritten: a host disk that cannot hold it fails here. The part
// never written reads as zeros.
bool ReserveImageFile(HANDLE file, std::int64_t size) {
  if (size >= static_cast<std::int64_t>(fat12::kImageBytes)) return true;
  // The room is set aside first where the file system can (a full disk fails here);
  // where it cannot, the end of file alone allocates it.
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = fat12::kImageBytes;
  (void)SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation);
  LARGE_INTEGER end{};
  end.QuadPart = fat12::kImageBytes;
  return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// The system files of DERVANTO_SYSTEM_FILES: the two start-up files first (they must be
// the first entries of the root directory, hidden, system and read-only), then the rest
// in name order.
Result SystemFiles(const std::string& directory, std::vector<std::string>& names) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(windows::Wide(directory + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return SystemFailure(directory);
  names.clear();
  do {
    const std::string name = windows::Narrow(entry.cFileName);
    if (name == "." || name == ".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    names.push_back(name);
  } while (FindNextFileW(search, &entry));
  const DWORD read_error = GetLastError();
  FindClose(search);
  if (read_error != ERROR_NO_MORE_FILES) return SystemFailure(directory, read_error);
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
      return Fail(ResultKind::kInvalid, directory + "\\" + name + ": not a valid 8.3 name");
    }
  }
  return {};
}

Result ReadHostFile(const std::string& path, std::vector<std::uint8_t>& data) {
  const UniqueHandle file = windows::OpenHostFile(path, GENERIC_READ, OPEN_EXISTING);
  if (!file.IsOpen()) return SystemFailure(path);
  data.clear();
  std::uint8_t chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return SystemFailure(path);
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
    const std::string source = directory + "\\" + name;
    std::vector<std::uint8_t> data;
    if (Result read = ReadHostFile(source, data); !read.Ok()) return read;
    std::time_t modified = std::time(nullptr);
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (GetFileAttributesExW(windows::Wide(source).c_str(), GetFileExInfoStandard, &attributes)) {
      const std::uint64_t ticks =
          (static_cast<std::uint64_t>(attributes.ftLastWriteTime.dwHighDateTime) << 32) |
          attributes.ftLastWriteTime.dwLowDateTime;
      modified = static_cast<std::time_t>((ticks - 116444736000000000ull) / 10000000);
    }
    if (Result written = volume.WriteSystemFile(name, data, modified); !written.Ok()) {
      written.message = "system file " + written.message;
      return written;
    }
  }
  return {};
}

// Writes a formatted volume to the open file or device: every sector for a full format,
// the changed sectors alone for a quick one. An image file's full format writes, in one
// call from its start, the changed sectors and every byte the file held before; the part
// it never held is zero from the reservation already (the file system keeps it as
// reserved, unwritten space), so writing those zeros out again would only add to this
// program's sync a megabyte that the extraction writing over it syncs anyway.
Result WriteFormatted(HANDLE file, const std::string& path, Volume& volume, bool full) {
  const std::int64_t size = SizeOf(file);
  if (size < 0) return SystemFailure(path);
  std::vector<SectorRun> runs = volume.TakeChanges(0);
  if (!ReserveImageFile(file, size)) return SystemFailure(path);
  if (full) {
    std::uint32_t end = 0;
    for (const SectorRun& run : runs) end = std::max(end, run.first + run.count);
    const std::uint64_t held =
        (static_cast<std::uint64_t>(size) + fat12::kSectorBytes - 1) / fat12::kSectorBytes;
    end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(end, held), fat12::kSectors));
    runs = {SectorRun{0, end}};
  }
  return WriteRuns(file, path, volume.Image(), runs);
}

// The medium an image was read from: its descriptor and the identity it had then.
class OpenMedium final : public fat12::HostMedium {
 public:
  OpenMedium(UniqueHandle file, const floppy::MediumId& medium)
      : file_(std::move(file)), medium_(medium) {}
  HANDLE file() const { return file_.get(); }
  // True while the slot's path still names the medium that was read, as the floppy slot
  // code tells diskettes apart.
  bool StillInSlot(const std::string& path) const {
    const floppy::SlotInfo slot = floppy::InspectPath(path);
    return (slot.state == floppy::SlotState::kImage || slot.state == floppy::SlotState::kDevice) &&
           slot.medium == medium_;
  }

 private:
  UniqueHandle file_;
  floppy::MediumId medium_;
};

}  // namespace

std::unique_ptr<fat12::Volume> OpenFat12Volume(const std::string& host_path, bool writable,
                                               Result& failure) {
  const floppy::SlotInfo slot = floppy::InspectPath(host_path);
  if (slot.state == floppy::SlotState::kEmpty) {
    failure = windows::ResultOfCode(ENOENT, host_path + ": no diskette (the image does not exist)");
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
  UniqueHandle file = windows::OpenHostFile(
      host_path, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING);
  floppy::MediumId medium;
  if (!file.IsOpen() || !windows::MediumOfHandle(file.get(), medium)) {
    failure = SystemFailure(host_path);
    return nullptr;
  }
  PageBuffer image = PageBuffer::Zeroed(kImageBytes, PageBuffer::Use::kFilledWhole);
  if (image.size() != kImageBytes) {
    failure = Fail(ResultKind::kNoMemory, host_path + ": out of memory for the diskette's image");
    return nullptr;
  }
  std::size_t have = 0;
  if (!ReadImage(file.get(), image.Bytes(), have)) {
    failure = SystemFailure(host_path);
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
                  writable ? std::make_unique<OpenMedium>(std::move(file), medium) : nullptr);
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
    return Result{ResultKind::kOther, 0,
                  host_path_ +
                      ": the diskette was changed while it was being written; nothing was "
                      "written to the diskette now in the drive"};
  }
  const std::vector<SectorRun> runs = volume.TakeChanges(kCommitJoinGap);
  if (runs.empty()) return {};
  // Every write goes in place through the descriptor that read the image (the sync in
  // WriteRuns makes them safe on the medium; the descriptor stays open for a later commit
  // and is closed with the volume).
  return WriteRuns(medium.file(), host_path_, volume.Image(), runs);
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
  UniqueHandle file = windows::OpenHostFile(host_path, GENERIC_READ | GENERIC_WRITE,
                                            created ? CREATE_NEW : OPEN_EXISTING);
  if (!file.IsOpen()) return SystemFailure(host_path);
  Result written = WriteFormatted(file.get(), host_path, *volume, !options.quick);
  if (!file.Close() && written.Ok()) written = SystemFailure(host_path);
  if (!written.Ok()) {
    // The image made here is not a diskette: take it away again.
    if (created) (void)DeleteFileW(windows::Wide(host_path).c_str());
    return written;
  }
  report.free_bytes = volume->FreeBytes();
  return {};
}

}  // namespace platform
