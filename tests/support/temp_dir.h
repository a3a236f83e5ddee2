// Small RAII helpers for tests: a unique temporary directory removed with
// everything in it, and a scope that sets or clears an environment variable
// and puts back its previous value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// A fresh directory made with mkdtemp under $TMPDIR (or /tmp); removed
// recursively when the object goes out of scope. Safe for parallel tests.
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "dervanto");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The host path of the directory (absolute, no trailing slash).
  const std::string& path() const { return path_; }
  // path() + "/" + relative.
  std::string operator/(std::string_view relative) const;

  // Writes a file (relative to the directory, parent folders made as needed)
  // with the given contents and mode; returns its host path. Fails the
  // current test (ADD_FAILURE) when the file cannot be written.
  std::string WriteFile(std::string_view relative, std::string_view contents,
                        unsigned mode = 0644) const;
  // Makes a directory (and its parents) relative to this one; returns its path.
  std::string MakeDir(std::string_view relative) const;

 private:
  std::string path_;
};

// Reads a whole file; std::nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& hostPath);

// Sets (or with std::nullopt, unsets) an environment variable for the
// lifetime of the object and restores the previous state afterwards.
class EnvScope {
 public:
  EnvScope(std::string name, std::optional<std::string> value);
  ~EnvScope();
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Changes the current working directory for the lifetime of the object.
class CwdScope {
 public:
  explicit CwdScope(const std::string& dir);
  ~CwdScope();
  CwdScope(const CwdScope&) = delete;
  CwdScope& operator=(const CwdScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace testsupport
