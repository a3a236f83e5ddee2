// Host files for the program: raw reads, truncating creation (data, executable, text with
// CR LF line breaks) and the program's own path.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/posix/error_status.h"
#include "platform/posix/unique_fd.h"

namespace platform {

namespace {

// Writes everything or stops at the first failure; returns the bytes written. errno is
// that of the failing call (ENOSPC when the drive is full), for the file's Status.
std::size_t WriteAll(int fd, const char* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, data + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool DriveFullError(int error) { return error == ENOSPC || error == EDQUOT; }

// What WriteFromMapping did.
struct MappedCopy {
  std::uint64_t copied = 0;
  bool write_failed = false;  // errno says why; otherwise the rest goes through a buffer
};

// Writes the next bytes of the regular file `source`, at most `count`, into `target`
// straight from a read-only mapping of them: one copy fewer than a read and a write
// through a buffer, at any offset (the system's own file-to-file copy saves that copy
// only when both offsets fall on page boundaries, and a payload starts anywhere). Only the
// system touches the mapping, so a page it cannot read (a bad sector, a file cut short
// meanwhile) fails the write with EFAULT instead of raising SIGBUS here; the caller then
// reads the rest, which meets the failure itself and reports it as a read's. Nothing is
// copied where the source is no regular file or cannot be mapped. Both positions move on.
MappedCopy WriteFromMapping(int source, int target, std::uint64_t count) {
  MappedCopy result;
  struct stat info {};
  const off_t position = ::lseek(source, 0, SEEK_CUR);
  if (position < 0 || ::fstat(source, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size <= position) {
    return result;
  }
  const std::uint64_t available =
      std::min<std::uint64_t>(count, static_cast<std::uint64_t>(info.st_size - position));
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || available > SIZE_MAX / 2) return result;
  const off_t start = position - position % page;
  const std::size_t skip = static_cast<std::size_t>(position - start);
  const std::size_t length = skip + static_cast<std::size_t>(available);
  void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_SHARED | MAP_POPULATE, source, start);
  if (mapping == MAP_FAILED) return result;
  const char* bytes = static_cast<const char*>(mapping) + skip;
  result.copied = WriteAll(target, bytes, static_cast<std::size_t>(available));
  const int write_error = errno;
  ::munmap(mapping, length);
  result.write_failed = result.copied < available && write_error != EFAULT;
  // A short copy leaves the source where it stopped, for the reads that take over.
  (void)::lseek(source, position + static_cast<off_t>(result.copied), SEEK_SET);
  errno = write_error;
  return result;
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

Result File::Status() const { return ResultOfError(first_error_); }

File File::OpenRead(const std::string& host_path) {
  int fd;
  do {
    fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed(errno);
  return File(fd, false);
}

File File::Create(const std::string& host_path, CreateMode mode) {
  const mode_t permissions = mode == CreateMode::kExecutable ? 0700 : 0644;
  int fd;
  do {
    fd = ::open(host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed(errno);
  UniqueFd owned(fd);
  if (mode == CreateMode::kExecutable) {
    // An existing file keeps its mode through O_TRUNC; a payload must be 0700 whatever
    // was there. Only regular files: never change the mode of a device such as /dev/null.
    struct stat st;
    if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && ::fchmod(fd, 0700) != 0)) {
      return Failed(errno);
    }
  }
  return File(owned.Release(), mode == CreateMode::kText);
}

File File::CreateAt(std::string_view dos_path, CreateMode mode) {
  std::string host_path;
  if (!ResolvePath(dos_path, host_path)) return Failed(ENOENT);
  return Create(host_path, mode);
}

std::int64_t File::Length() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool File::SeekTo(std::int64_t offset) {
  return fd_ >= 0 && offset >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::SeekBy(std::int64_t offset) {
  return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_CUR) >= 0;
}

std::size_t File::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) {
    errno = EBADF;
    return 0;
  }
  char* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      NoteError(errno);
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t File::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) {
    errno = EBADF;
    return 0;
  }
  const char* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  if (!text_) {
    done = WriteAll(fd_, in, count);
  } else {
    // Text mode: each "\n" goes out as "\r\n". The count reported is of the caller's bytes
    // whose translation reached the file completely.
    std::string chunk;
    while (done < count) {
      std::size_t take = std::min<std::size_t>(count - done, 32768);
      chunk.clear();
      std::vector<std::size_t> ends;  // chunk length after each source byte
      ends.reserve(take);
      for (std::size_t i = 0; i < take; ++i) {
        if (in[done + i] == '\n') chunk += '\r';
        chunk += in[done + i];
        ends.push_back(chunk.size());
      }
      std::size_t written = WriteAll(fd_, chunk.data(), chunk.size());
      if (written < chunk.size()) {
        int saved = errno;
        std::size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= written) ++whole;
        done += whole;
        errno = saved;
        break;
      }
      done += take;
    }
  }
  if (done < count) {
    write_error_ = errno != 0 ? errno : EIO;
    NoteError(write_error_);
  }
  return done;
}

CopyOutcome File::CopyFrom(File& source, std::uint64_t count, std::span<std::uint8_t> buffer) {
  CopyOutcome outcome;
  if (source.fd_ < 0 || buffer.empty()) return {CopyResult::kReadFailed, 0};
  if (fd_ < 0) return {CopyResult::kWriteFailed, 0};
  if (!text_) {
    const MappedCopy mapped = WriteFromMapping(source.fd_, fd_, count);
    outcome.copied = mapped.copied;
    if (mapped.write_failed) {
      write_error_ = errno != 0 ? errno : EIO;
      NoteError(write_error_);
      outcome.result =
          DriveFullError(write_error_) ? CopyResult::kDriveFull : CopyResult::kWriteFailed;
      return outcome;
    }
  }
  while (outcome.copied < count) {
    const std::uint64_t left = count - outcome.copied;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    std::size_t got = 0;
    bool read_failed = false;
    while (got < want) {
      const ssize_t n = ::read(source.fd_, buffer.data() + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        read_failed = n < 0;
        if (read_failed) source.NoteError(errno);
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (got > 0) {
      const std::size_t written = Write(buffer.data(), got);
      outcome.copied += written;
      if (written < got) {
        outcome.result =
            DriveFullError(write_error_) ? CopyResult::kDriveFull : CopyResult::kWriteFailed;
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
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  if (position < 0) return false;
  int result;
  do {
    result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, position, static_cast<off_t>(bytes));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool File::Close() {
  if (fd_ < 0) return write_error_ == 0;
  const int result = ::close(fd_);
  const int close_error = errno;
  fd_ = -1;
  // A failed write is the reason the callers report (a full drive), whatever the close
  // says; Status() keeps it.
  if (write_error_ != 0) {
    write_error_ = 0;
    return false;
  }
  if (result != 0 && close_error != EINTR) {
    NoteError(close_error);
    return false;
  }
  return true;
}

std::string ProgramPath() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace platform
