// Temporary directories and environment scopes for the unit tests on Windows: the
// declarations of tests/support/temp_dir.h over the standard library and the C run-time
// library, where the Linux version uses mkdtemp, open and setenv.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace testsupport {

namespace fs = std::filesystem;

// Paths are written with '/' throughout, as the tests join them; Windows takes both.
static std::string Slashed(const fs::path& path) { return path.generic_string(); }

TempDir::TempDir(std::string_view tag) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) {
    ADD_FAILURE() << "no temporary directory: " << ec.message();
    return;
  }
  // A random name, made with create_directory, which fails when the name exists: two
  // test programs running at once never share a directory.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << tag << "-" << std::hex << (random() & 0xffffffffffULL);
    const fs::path candidate = base / name.str();
    if (fs::create_directory(candidate, ec)) {
      const fs::path real = fs::canonical(candidate, ec);
      path_ = Slashed(ec ? candidate : real);
      return;
    }
  }
  ADD_FAILURE() << "no fresh directory under " << Slashed(base);
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Read-only files cannot be removed on Windows: they are made writable first.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::WriteFile(std::string_view relative, std::string_view contents,
                               unsigned mode) const {
  std::string target = *this / relative;
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out.flush()) ADD_FAILURE() << "write " << target;
  }
  // Windows keeps one bit of the mode: read-only, when the owner may not write.
  if ((mode & 0200) == 0) {
    fs::permissions(target,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    if (ec) ADD_FAILURE() << "chmod " << target << ": " << ec.message();
  }
  return target;
}

std::optional<std::string> ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

EnvScope::EnvScope(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  // An empty value removes the variable, as unsetenv does.
  ::_putenv_s(name_.c_str(), value ? value->c_str() : "");
}

EnvScope::~EnvScope() { ::_putenv_s(name_.c_str(), previous_ ? previous_->c_str() : ""); }

CwdScope::CwdScope(const std::string& dir) {
  std::error_code ec;
  previous_ = fs::current_path(ec).string();
  fs::current_path(dir, ec);
  if (ec) ADD_FAILURE() << "chdir " << dir << ": " << ec.message();
}

CwdScope::~CwdScope() {
  std::error_code ec;
  if (!previous_.empty()) fs::current_path(previous_, ec);
  if (ec) ADD_FAILURE() << "chdir back to " << previous_ << ": " << ec.message();
}

}  // namespace testsupport
