// Directory handles on Windows: each open directory is held open without FILE_SHARE_DELETE
// (so it cannot be renamed or replaced while the stub writes below it), and every entry
// is opened with FILE_FLAG_OPEN_REPARSE_POINT and refused when it is a link or junction,
// so that no link carries a file elsewhere. Windows has no permission bits: the modes
// asked for are left to the permissions the folder passes on.
#include "platform/directory_handle.h"

#include <cerrno>
#include <utility>

#include "platform/windows/error_status.h"
#include "platform/windows/host_files.h"
#include "platform/windows/utf16.h"

namespace platform {
namespace {

// What a DirectoryHandle's number points to.
struct OpenDirectory {
  // Answers questions about the directory itself (volume, name limit, times); the entries below it
  // are reached through the path instead.
  windows::UniqueHandle handle;
  // Child joins entry names to this path, so it has to name the same directory as the handle for
  // as long as both exist.
  std::string path;  // its full path, links resolved
};

// The number is the address of a heap OpenDirectory made by Open or OpenChild. A negative number
// means no directory, so it must be ruled out before the result is used.
OpenDirectory* Directory(std::intptr_t handle) { return reinterpret_cast<OpenDirectory*>(handle); }

HANDLE FileHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The number is set to -1 before the object is deleted, so a second call does nothing. Deleting
// the object also closes its system handle.
void CloseDirectory(std::intptr_t& handle) {
  if (handle >= 0) delete Directory(std::exchange(handle, -1));
}

// The result of CloseHandle is dropped here, because destructors and moves have nowhere to report
// it. A caller that must know calls NewFile::Close first.
void CloseFile(std::intptr_t& handle) {
  if (handle >= 0) CloseHandle(FileHandle(std::exchange(handle, -1)));
}

// A drive's root already ends in a backslash and gets no second one: "C:\" and "a" give "C:\a",
// while "C:\x" and "a" give "C:\x\a".
std::string Child(std::intptr_t handle, const std::string& name) {
  const std::string& path = Directory(handle)->path;
  return !path.empty() && path.back() == '\\' ? path + name : path + "\\" + name;
}

FILETIME FileTimeOf(const FileTime& time) {
  // FILETIME counts steps of 100 nanoseconds, so 1 second and 250 nanoseconds make 10000002 steps
  // before the constant is added; the odd 50 nanoseconds are lost. The unsigned sum also holds for
  // small negative seconds, which wrap around and are brought back by the constant.
  const std::uint64_t ticks = static_cast<std::uint64_t>(time.seconds) * 10000000 +
                              static_cast<std::uint64_t>(time.nanoseconds) / 100 +
                              116444736000000000ull;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

// Opens a directory, a link there taken as itself; the handle keeps it where it is.
windows::UniqueHandle OpenDirectoryHandle(const std::string& path, DWORD flags) {
  const std::wstring wide = windows::Wide(path);
  // The right to write attributes is what SetModeAndTime needs later. Where it is denied, a second
  // try with read access alone still opens the directory for the other methods. An error other
  // than denied access ends the loop at once, and callers read that error right after getting the
  // empty handle.
  for (const DWORD access : {GENERIC_READ | FILE_WRITE_ATTRIBUTES, DWORD{GENERIC_READ}}) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. The flag lets plain
    // files through as well, so both callers check the directory attribute afterwards.
    const HANDLE handle =
        CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return windows::UniqueHandle(handle);
    if (GetLastError() != ERROR_ACCESS_DENIED) break;
  }
  return {};
}

DirectoryHandle Failed(Result& status, Result failure) {
  status = std::move(failure);
  return DirectoryHandle();
}

}  // namespace

NewFile::~NewFile() { CloseFile(handle_); }

// The source is left with -1, so just one of the two objects closes the file.
NewFile::NewFile(NewFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  // Without this test, assigning an object to itself would close the file it is about to keep.
  if (this != &other) {
    CloseFile(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Result NewFile::Write(std::span<const std::uint8_t> bytes, std::size_t& written) {
  written = 0;
  DWORD put = 0;
  // WriteFile takes a 32-bit count, so one call moves at most 1 GiB. For a 3 GiB span the caller
  // learns from written how far it got and calls again with the rest.
  const DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
  if (!WriteFile(FileHandle(handle_), bytes.data(), want, &put, nullptr)) {
    return windows::LastWindowsError();
  }
  written = put;
  return {};
}

Result NewFile::Seek(std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!SetFilePointerEx(FileHandle(handle_), to, nullptr, FILE_BEGIN)) {
    return windows::LastWindowsError();
  }
  return {};
}

Result NewFile::Resize(std::int64_t size) {
  // SetEndOfFile works at the position: it is kept around the change, as ftruncate
  // keeps it.
  const HANDLE file = FileHandle(handle_);
  LARGE_INTEGER position{}, end{};
  end.QuadPart = size;
  // The steps depend on their order. With the position at 40 and a new size of 100, 40 is saved,
  // the position moves to 100, the end is set there, and the position returns to 40.
  if (!SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT) ||
      !SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file) ||
      !SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) {
    return windows::LastWindowsError();
  }
  return {};
}

Result NewFile::SetModified(const FileTime& modified) {
  const FILETIME when = FileTimeOf(modified);
  // The two null pointers leave the creation and last access times as they are.
  if (!SetFileTime(FileHandle(handle_), nullptr, nullptr, &when)) {
    return windows::LastWindowsError();
  }
  return {};
}

Result NewFile::Close() {
  if (handle_ < 0) return {};
  // The number is given up before the result is known, so neither the destructor nor a second
  // Close tries the same handle again, even after a failure. A repeated Close reports success.
  if (!CloseHandle(FileHandle(std::exchange(handle_, -1)))) return windows::LastWindowsError();
  return {};
}

DirectoryHandle::~DirectoryHandle() { CloseDirectory(handle_); }

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
  if (this != &other) {
    CloseDirectory(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

DirectoryHandle DirectoryHandle::Open(const std::string& host_path, Result& status) {
  // No reparse flag here: a link given as the starting directory is followed, unlike the entries
  // below it in OpenChild.
  windows::UniqueHandle handle = OpenDirectoryHandle(host_path, 0);
  if (!handle.IsOpen()) return Failed(status, windows::LastWindowsError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) {
    return Failed(status, windows::LastWindowsError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Failed(status, windows::ResultOfWindowsError(ERROR_DIRECTORY));
  }
  const std::string path = windows::FinalPath(host_path);
  if (path.empty()) return Failed(status, windows::LastWindowsError());
  status = {};
  // The returned DirectoryHandle owns this object and deletes it through CloseDirectory.
  auto* directory = new OpenDirectory{std::move(handle), path};
  return DirectoryHandle(reinterpret_cast<std::intptr_t>(directory));
}

DirectoryHandle DirectoryHandle::OpenChild(const std::string& name, Result& status) const {
  const std::string path = Child(handle_, name);
  // The flag opens a link itself and not its target, so the attributes read below are the link's
  // own.
  windows::UniqueHandle handle = OpenDirectoryHandle(path, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!handle.IsOpen()) return Failed(status, windows::LastWindowsError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) {
    return Failed(status, windows::LastWindowsError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link or junction: never followed, as O_NOFOLLOW refuses one.
    return Failed(status, windows::ResultOfCode(ELOOP, "is a link"));
  }
  // Tested after the link bit, so that a link to a file is reported as a link and not as something
  // that is no directory.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Failed(status, windows::ResultOfWindowsError(ERROR_DIRECTORY));
  }
  status = {};
  // The joined path needs no resolving: the parent's path is resolved already and the last
  // component has just been found to be no link.
  auto* directory = new OpenDirectory{std::move(handle), path};
  return DirectoryHandle(reinterpret_cast<std::intptr_t>(directory));
}

Result DirectoryHandle::MakeChild(const std::string& name, unsigned /*mode*/) const {
  if (!CreateDirectoryW(windows::Wide(Child(handle_, name)).c_str(), nullptr)) {
    return windows::LastWindowsError();
  }
  return {};
}

EntryKind DirectoryHandle::KindOf(const std::string& name) const {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(windows::Wide(Child(handle_, name)).c_str(), &found);
  // Any failed search gives kNone, not just a missing entry.
  if (search == INVALID_HANDLE_VALUE) return EntryKind::kNone;
  FindClose(search);
  // The search reports the entry itself without following it. A junction carries the directory bit
  // too, so testing that bit first would report it as kDirectory.
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::kLink;
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

// While the file is open others may read it, but not write, rename or delete it. The returned
// NewFile owns the handle.
NewFile DirectoryHandle::CreateFile(const std::string& name, unsigned /*mode*/,
                                    Result& status) const {
  // CREATE_NEW fails on anything that stands there, a link included.
  const HANDLE handle = CreateFileW(windows::Wide(Child(handle_, name)).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    status = windows::LastWindowsError();
    return NewFile();
  }
  status = {};
  return NewFile(reinterpret_cast<std::intptr_t>(handle));
}

Result DirectoryHandle::Remove(const std::string& name) const {
  const std::wstring path = windows::Wide(Child(handle_, name));
  if (DeleteFileW(path.c_str())) return {};
  // Saved at once, because KindOf and RemoveDirectoryW may replace the last error. The caller gets
  // the reason the deletion itself failed; a real directory is never removed here.
  const Result failed = windows::LastWindowsError();
  // A link to a directory is removed as a directory, without touching what it names.
  if (KindOf(name) == EntryKind::kLink && RemoveDirectoryW(path.c_str())) return {};
  return failed;
}

std::optional<std::uint64_t> DirectoryHandle::FreeBytes() const {
  ULARGE_INTEGER available{}, total{}, free{};
  const std::wstring path = windows::Wide(Directory(handle_)->path + "\\");
  if (!GetDiskFreeSpaceExW(path.c_str(), &available, &total, &free) || total.QuadPart == 0) {
    return std::nullopt;
  }
  // This is the space open to the calling user, which a quota can make smaller than what is free
  // on the volume.
  return available.QuadPart;
}

std::uint64_t DirectoryHandle::StoredBytes(const std::string& name) const {
  // Asking for attributes alone needs no right to read the contents. The backup flag lets a
  // directory open too, so that it is turned down by its type below.
  const windows::UniqueHandle file =
      windows::OpenHostFile(Child(handle_, name), FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  FILE_STANDARD_INFO info{};
  if (!file.IsOpen() ||
      !GetFileInformationByHandleEx(file.get(), FileStandardInfo, &info, sizeof info) ||
      info.Directory) {
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION attributes{};
  // FILE_STANDARD_INFO does not tell links apart, hence the second query. A link counts as 0
  // bytes, like a directory or an entry that cannot be opened.
  if (!GetFileInformationByHandle(file.get(), &attributes) ||
      (attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return 0;
  }
  // The space allocated on the volume, not the file's length: it can be larger through rounding to
  // whole clusters, or smaller for a compressed or sparse file.
  return static_cast<std::uint64_t>(info.AllocationSize.QuadPart);
}

std::uint64_t DirectoryHandle::VolumeId() const {
  BY_HANDLE_FILE_INFORMATION info{};
  // 0 stands for "unknown" when the volume cannot be told.
  return GetFileInformationByHandle(Directory(handle_)->handle.get(), &info)
             ? info.dwVolumeSerialNumber
             : 0;
}

std::size_t DirectoryHandle::LongestName() const {
  DWORD longest = 0;
  if (!GetVolumeInformationByHandleW(Directory(handle_)->handle.get(), nullptr, 0, nullptr,
                                     &longest, nullptr, nullptr, 0)) {
    // The usual limit for one name on Windows file systems, used when the volume does not answer.
    return 255;
  }
  return longest;
}

// The system opens paths of up to MAX_PATH characters by name, its terminator included.
std::size_t DirectoryHandle::LongestPath() const { return MAX_PATH - 1; }

// An empty path lists the directory itself, another path one below it. Names are appended to what
// the vector holds, and those read before an error stay in it.
Result DirectoryHandle::ListNames(const std::string& path, std::vector<std::string>& names) const {
  const std::string directory =
      path.empty() ? Directory(handle_)->path : Child(handle_, windows::BackslashPath(path));
  if (!path.empty()) {
    const auto attributes = windows::AttributesOf(directory);
    if (!attributes) return windows::LastWindowsError();
    if ((*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return windows::ResultOfCode(ELOOP, "is a link");
    }
  }
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(windows::Wide(directory + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return windows::LastWindowsError();
  do {
    const std::string name = windows::Narrow(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &entry));
  // Read before FindClose, which could replace it. FindNextFileW returns false both at the end and
  // on an error, and only this code tells a full listing from a broken one.
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? Result{} : windows::ResultOfWindowsError(error);
}

Result DirectoryHandle::SetModeAndTime(unsigned /*mode*/, const FileTime& modified) const {
  const FILETIME when = FileTimeOf(modified);
  // Needs the attribute right that OpenDirectoryHandle asks for first; a handle opened for reading
  // alone gets an error here. Adding or removing entries changes the directory's time again, so
  // this belongs after the last of them.
  if (!SetFileTime(Directory(handle_)->handle.get(), nullptr, nullptr, &when)) {
    return windows::LastWindowsError();
  }
  return {};
}

Result MakeDirectoryPath(const std::string& path) {
  const std::string host = windows::BackslashPath(path);
  // The drive ("C:") or the share ("\\server\share") is there already.
  std::size_t from = 1;
  // For "C:\a\b" the search starts at index 3, past the drive's backslash, so the prefixes made
  // are "C:\a" and then "C:\a\b".
  if (host.size() >= 2 && host[1] == ':') from = 3;
  if (host.rfind("\\\\", 0) == 0) {
    const std::size_t share = host.find('\\', 2);
    from = share == std::string::npos ? host.size() : host.find('\\', share + 1);
    // The path ends with the share's name, so there is nothing to make.
    if (from == std::string::npos) return {};
  }
  for (std::size_t slash = host.find('\\', from);; slash = host.find('\\', slash + 1)) {
    const std::string prefix = host.substr(0, slash);
    // A prefix that exists already is passed over. Any other error stops the walk, and directories
    // made before it stay.
    if (!prefix.empty() && !CreateDirectoryW(windows::Wide(prefix).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return windows::LastWindowsError();
    }
    // Checked after the creation, because the last round has no further backslash and its prefix
    // is the whole path.
    if (slash == std::string::npos) return {};
  }
}

bool IsHostDirectory(const std::string& path) { return windows::IsDirectoryPath(path); }

// Windows has no mode mask: the modes are the folder's permissions anyway.
FullModes::FullModes() : previous_(0) {}

// The constructor changed nothing, so there is nothing to put back.
FullModes::~FullModes() = default;

}  // namespace platform
