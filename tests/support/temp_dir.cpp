// Temporary directories and environment scopes for the unit tests.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view tag) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the pattern would start at the root directory.
  std::string pattern = (base && *base) ? base : "/tmp";
  pattern += "/";
  pattern += tag;
  pattern += "-XXXXXX";
  // mkdtemp replaces the X's in place, so it gets a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    // path_ stays empty, which tells the destructor that there is nothing to remove.
    return;
  }
  // Keep the real path so that tests comparing host paths are not fooled
  // by a symbolic link in TMPDIR.
  std::error_code ec;
  fs::path real = fs::canonical(buffer.data(), ec);
  path_ = ec ? std::string(buffer.data()) : real.string();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Tests may leave read-only files or directories behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // This runs before the increment that enters the directory, so the walk can descend into one a
    // test had locked. Links are skipped because chmod would follow them. Files need no change:
    // deleting one depends on its directory's permissions.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path_.c_str(), 0700);
  fs::remove_all(path_, ec);
}

std::string TempDir::WriteFile(std::string_view relative, std::string_view contents,
                               unsigned mode) const {
  std::string target = *this / relative;
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << "open " << target << ": " << std::strerror(errno);
    return target;
  }
  size_t done = 0;
  // A write may take only part: if 4 of 10 bytes go through, the next call starts at offset 4 with
  // 6 left.
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "write " << target << ": " << std::strerror(errno);
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Unlike the mode given to open, this one ignores the umask and also applies to a file that
  // already existed.
  if (::fchmod(fd, mode) != 0) ADD_FAILURE() << "chmod " << target << ": " << std::strerror(errno);
  if (::close(fd) != 0) ADD_FAILURE() << "close " << target << ": " << std::strerror(errno);
  return target;
}

std::optional<std::string> ReadFile(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read error discards what was collected, so a caller cannot mistake part of a file for the
    // whole. An empty file gives an empty string instead.
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

EnvScope::EnvScope(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied at once, since setenv may invalidate getenv's pointer. A variable set to nothing is
  // kept as an empty string, distinct from an unset one.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value)
    ::setenv(name_.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

EnvScope::~EnvScope() {
  if (previous_)
    ::setenv(name_.c_str(), previous_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

CwdScope::CwdScope(const std::string& dir) {
  std::error_code ec;
  previous_ = fs::current_path(ec).string();
  if (::chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir << ": " << std::strerror(errno);
}

CwdScope::~CwdScope() {
  // previous_ is empty when the old directory could not be determined; then there is no way back
  // to try.
  if (!previous_.empty() && ::chdir(previous_.c_str()) != 0)
    ADD_FAILURE() << "chdir back to " << previous_ << ": " << std::strerror(errno);
}

}  // namespace testsupport
