// Host files for the program on Windows handles, kept as C run-time descriptors so that
// File holds a number as on POSIX: raw reads, truncating creation (data, executable, text
// with CR LF line breaks) and the program's own path.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/own_program.h"
#include "platform/windows/error_status.h"
#include "platform/windows/host_files.h"

namespace platform {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int LastCode() {
  const int code = windows::CodeOfWindowsError(GetLastError());
  return code != 0 ? code : EIO;
}

// Writes everything or stops at the first failure; returns the bytes written, `error`
// the code of the failing call (ENOSPC when the drive is full).
std::size_t WriteAll(HANDLE file, const char* data, std::size_t count, int& error) {
  std::size_t done = 0;
  while (done < count) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file, data + done, want, &put, nullptr)) {
      error = LastCode();
      break;
    }
    if (put == 0) {
      error = EIO;
      break;
    }
    done += put;
  }
  return done;
}

// The handle as a descriptor; -1 (the handle closed) when the run-time has none left.
int Descriptor(windows::UniqueHandle handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY);
  if (fd >= 0) (void)handle.Release();
  return fd;
}

}  // namespace

File::File(File&& other) noexcept
    : fd_(other.fd_),
      text_(other.text_),
      write_error_(other.write_error_),
      first_error_(other.first_error_) {
  other.fd_ = -1;
  other.write_error_ = 0;
  other.first_error_ = 0;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();  // as in the destructor: a caller that must know closes first
    fd_ = other.fd_;
    text_ = other.text_;
    write_error_ = other.write_error_;
    first_error_ = other.first_error_;
    other.fd_ = -1;
    other.write_error_ = 0;
    other.first_error_ = 0;
  }
  return *this;
}

File File::Failed(int error) {
  File file;
  file.first_error_ = error != 0 ? error : EIO;
  return file;
}

void File::NoteError(int error) {
  if (first_error_ == 0) first_error_ = error != 0 ? error : EIO;
}

Result File::Status() const { return windows::ResultOfCode(first_error_); }

File File::OpenRead(const std::string& host_path) {
  windows::UniqueHandle handle =
      windows::OpenHostFile(host_path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  if (!handle.IsOpen()) return Failed(LastCode());
  const int fd = Descriptor(std::move(handle));
  if (fd < 0) return Failed(EMFILE);
  return File(fd, false);
}

File File::Create(const std::string& host_path, CreateMode mode) {
  // Windows keeps no execute permission: a payload is a program by its name.
  windows::UniqueHandle handle =
      windows::OpenHostFile(host_path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  if (!handle.IsOpen()) return Failed(LastCode());
  const int fd = Descriptor(std::move(handle));
  if (fd < 0) return Failed(EMFILE);
  return File(fd, mode == CreateMode::kText);
}

File File::CreateAt(std::string_view dos_path, CreateMode mode) {
  std::string host_path;
  if (!ResolvePath(dos_path, host_path)) return Failed(ENOENT);
  return Create(host_path, mode);
}

std::int64_t File::Length() const {
  LARGE_INTEGER size{};
  if (fd_ < 0 || !GetFileSizeEx(HandleOf(fd_), &size)) return -1;
  return size.QuadPart;
}

bool File::SeekTo(std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  return fd_ >= 0 && offset >= 0 && SetFilePointerEx(HandleOf(fd_), to, nullptr, FILE_BEGIN);
}

bool File::SeekBy(std::int64_t offset) {
  LARGE_INTEGER by{};
  by.QuadPart = offset;
  return fd_ >= 0 && SetFilePointerEx(HandleOf(fd_), by, nullptr, FILE_CURRENT);
}

std::size_t File::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) return 0;
  char* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(HandleOf(fd_), out + done, want, &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) break;
      NoteError(LastCode());
      break;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::size_t File::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) return 0;
  const char* in = static_cast<const char*>(buffer);
  const HANDLE file = HandleOf(fd_);
  std::size_t done = 0;
  int error = 0;
  if (!text_) {
    done = WriteAll(file, in, count, error);
  } else {
    // Text mode: each "\n" goes out as "\r\n". The count reported is of the caller's bytes
    // whose translation reached the file completely.
    std::string chunk;
    while (done < count) {
      const std::size_t take = std::min<std::size_t>(count - done, 32768);
      chunk.clear();
      std::vector<std::size_t> ends;  // chunk length after each source byte
      ends.reserve(take);
      for (std::size_t i = 0; i < take; ++i) {
        if (in[done + i] == '\n') chunk += '\r';
        chunk += in[done + i];
        ends.push_back(chunk.size());
      }
      const std::size_t written = WriteAll(file, chunk.data(), chunk.size(), error);
      if (written < chunk.size()) {
        std::size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= written) ++whole;
        done += whole;
        break;
      }
      done += take;
    }
  }
  if (done < count) {
    write_error_ = error != 0 ? error : EIO;
    NoteError(write_error_);
  }
  return done;
}

CopyOutcome File::CopyFrom(File& source, std::uint64_t count, std::span<std::uint8_t> buffer) {
  CopyOutcome outcome;
  if (source.fd_ < 0 || buffer.empty()) return {CopyResult::kReadFailed, 0};
  if (fd_ < 0) return {CopyResult::kWriteFailed, 0};
  while (outcome.copied < count) {
    const std::uint64_t left = count - outcome.copied;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    const std::size_t got = source.Read(buffer.data(), want);
    const bool read_failed = got < want && source.first_error_ != 0;
    if (got > 0) {
      const std::size_t written = Write(buffer.data(), got);
      outcome.copied += written;
      if (written < got) {
        outcome.result = write_error_ == ENOSPC ? CopyResult::kDriveFull : CopyResult::kWriteFailed;
        return outcome;
      }
    }
    if (read_failed) {
      outcome.result = CopyResult::kReadFailed;
      return outcome;
    }
    if (got < want) {
      outcome.result = CopyResult::kSourceEnded;
      return outcome;
    }
  }
  return outcome;
}

bool File::Preallocate(std::uint64_t bytes) {
  if (fd_ < 0 || bytes == 0) return false;
  const HANDLE file = HandleOf(fd_);
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT)) return false;
  // The allocation size sets room aside without moving the end of the file.
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = position.QuadPart + static_cast<LONGLONG>(bytes);
  return SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation) != 0;
}

bool File::Close() {
  if (fd_ < 0) return write_error_ == 0;
  const bool closed = _close(fd_) == 0;
  fd_ = -1;
  // A failed write is the reason the callers report (a full drive), whatever the close
  // says; Status() keeps it.
  if (write_error_ != 0) {
    write_error_ = 0;
    return false;
  }
  if (!closed) {
    NoteError(EIO);
    return false;
  }
  return true;
}

std::string ProgramPath() { return OwnProgramFile(); }

}  // namespace platform
