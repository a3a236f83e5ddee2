// The Windows file API on UTF-8 paths.
#include "platform/windows/host_files.h"

#include <vector>

#include "platform/windows/utf16.h"

namespace platform::windows {

// Delete sharing is granted as well, so a handle held here does not keep others from renaming or
// deleting the file.
UniqueHandle OpenHostFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  const std::wstring wide = Wide(path);
  return UniqueHandle(CreateFileW(wide.c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  disposition, flags, nullptr));
}

// Loops until the whole count has arrived, passing the offset with each call instead of relying on
// the file pointer. A count of zero succeeds without touching the file.
bool ReadAt(HANDLE file, std::int64_t offset, void* buffer, std::size_t bytes) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (bytes > 0) {
    OVERLAPPED at{};
    // The 64-bit offset travels as two halves: 0x100000200 becomes Offset 0x200 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    // ReadFile counts in a DWORD, so a request goes out in pieces of at most 1 GiB: 2.5 GiB takes
    // at least three calls.
    const DWORD want = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
    DWORD got = 0;
    if (!ReadFile(file, out, want, &got, &at)) return false;
    // A successful read of nothing would repeat forever, and it sets no error of its own for the
    // caller to find.
    if (got == 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return false;
    }
    out += got;
    bytes -= got;
    offset += got;
  }
  return true;
}

bool WriteAt(HANDLE file, std::int64_t offset, const void* buffer, std::size_t bytes) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  while (bytes > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    const DWORD want = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
    DWORD put = 0;
    if (!WriteFile(file, in, want, &put, &at)) return false;
    // As in ReadAt, no progress has to end the loop with an error set.
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    in += put;
    bytes -= put;
    offset += put;
  }
  return true;
}

std::optional<DWORD> AttributesOf(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

// A path whose attributes cannot be read also gives false, so false does not prove that a file is
// there.
bool IsDirectoryPath(const std::string& path) {
  const auto attributes = AttributesOf(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> Environment(const std::string& name) {
  const std::wstring wide = Wide(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    // A length of zero can mean an empty value or a failure; a stale error code left here could
    // make an empty variable look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success the length leaves out the terminator; for a short buffer it includes it. A
    // 300-character value first returns 301, the buffer grows to 302, and the next call returns
    // 300.
    if (length < buffer.size()) return Narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

std::string BackslashPath(std::string path) {
  // Bytewise replacement suits UTF-8, where no multibyte character contains the byte of '/'.
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string FinalPath(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS opens directories too; links and junctions are followed.
  const UniqueHandle handle = OpenHostFile(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!handle.IsOpen()) return {};
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < buffer.size()) {
      std::wstring final(buffer.data(), length);
      // "\\?\C:\x" is "C:\x"; "\\?\UNC\server\share" is "\\server\share".
      if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        final = L"\\\\" + final.substr(8);
      } else if (final.rfind(L"\\\\?\\", 0) == 0) {
        final = final.substr(4);
      }
      return Narrow(final);
    }
    buffer.resize(length + 1);
  }
}

bool IsAbsoluteHostPath(const std::string& path) {
  // The separator after the colon is required: "C:x" depends on that drive's current directory.
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
    const char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
         (path[1] == '\\' || path[1] == '/');
}

}  // namespace platform::windows
