// Standard C streams on UTF-8 paths through _wfopen. The C run-time's fopen has no "x"
// (fail when the file exists) before the universal one, so such a file is made with
// CREATE_NEW and its handle given to a stream.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/stdio_file.h"
#include "platform/windows/utf16.h"
#include "platform/windows/win_api.h"

namespace platform {
namespace {

std::FILE* OpenWide(const std::wstring& path, const char* mode) {
  std::string plain;
  bool exclusive = false;
  for (const char* m = mode; *m != '\0'; ++m) {
    if (*m == 'x') {
      exclusive = true;
    } else {
      plain += *m;
    }
  }
  if (!exclusive) return _wfopen(path.c_str(), windows::Wide(plain).c_str());
  const bool update = plain.find('+') != std::string::npos;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | (update ? GENERIC_READ : 0),
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS      ? EEXIST
            : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
            : error == ERROR_ACCESS_DENIED                                   ? EACCES
            : error == ERROR_DISK_FULL                                       ? ENOSPC
                                                                             : EIO;
    return nullptr;
  }
  const bool text = plain.find('t') != std::string::npos;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                 (update ? _O_RDWR : _O_WRONLY) | (text ? _O_TEXT : _O_BINARY));
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, plain.c_str());
  if (stream == nullptr) _close(fd);
  return stream;
}

}  // namespace

std::FILE* OpenStream(const std::string& path, const char* mode) {
  return OpenWide(windows::Wide(path), mode);
}

std::FILE* OpenStream(const std::filesystem::path& path, const char* mode) {
  return OpenWide(path.wstring(), mode);
}

}  // namespace platform
