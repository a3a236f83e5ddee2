// Built and linked as the runtime is (the top CMakeLists.txt, with musl or glibc), run by
// the test Flow.RuntimeExceptionsAndFilesystemWork. Against musl the runtime takes GCC's
// C++ libraries as they were built on glibc: a throw needs the unwinder to find every
// frame's tables, and std::filesystem reads the C library's stat, dirent and errno with
// glibc's layouts. A wrong stand-in or a layout that differs shows here as a wrong size,
// a missing name, a wrong error or an exception that is not caught; an uncaught one must
// still end the program as std::terminate does in the runtime (abort).
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "runtime check: %s\n", what);
    ++failures;
  }
}

int destroyed = 0;
struct CountsDestruction {
  ~CountsDestruction() { ++destroyed; }
};

[[gnu::noinline]] void ThrowFromOwnCode(int depth) {
  const CountsDestruction on_the_way;
  if (depth == 0) throw std::runtime_error("deep");
  ThrowFromOwnCode(depth - 1);
}

void CheckExceptions() {
  try {
    ThrowFromOwnCode(3);
    Check(false, "a throw returned");
  } catch (const std::runtime_error& e) {
    Check(std::string(e.what()) == "deep", "the caught exception's text");
  }
  Check(destroyed == 4, "every frame's destructor ran while unwinding");

  // Thrown inside libstdc++.a (built on glibc), caught here.
  try {
    const std::string text = "abc";
    (void)text.at(7);
    Check(false, "at() past the end returned");
  } catch (const std::out_of_range&) {
  }
}

bool WriteFile(const fs::path& path, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const std::string bytes(size, 'x');
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

void CheckFilesystem() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec) / ("runtime-check-" + std::to_string(getpid()));
  Check(!ec, "temp_directory_path");
  Check(fs::create_directory(base, ec) && !ec, "create_directory");
  Check(fs::create_directory(base / "sub", ec) && !ec, "create_directory of a child");
  Check(WriteFile(base / "eleven.txt", 11) && WriteFile(base / "empty", 0), "writing files");

  // struct stat: size, type and mode bits.
  Check(fs::file_size(base / "eleven.txt", ec) == 11 && !ec, "file_size reads st_size");
  Check(fs::is_directory(base / "sub") && fs::is_regular_file(base / "empty"), "file types");
  fs::permissions(base / "empty", fs::perms::owner_read | fs::perms::owner_write, ec);
  Check(!ec && fs::status(base / "empty").permissions() ==
                   (fs::perms::owner_read | fs::perms::owner_write),
        "permissions read back from st_mode");
  fs::create_symlink("eleven.txt", base / "link", ec);
  Check(!ec && fs::is_symlink(fs::symlink_status(base / "link")) &&
            fs::equivalent(base / "link", base / "eleven.txt"),
        "a symbolic link and its target");

  // struct dirent: every name and its type.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  }
  Check(!ec && names == std::set<std::string>{"eleven.txt", "empty", "link", "sub/"},
        "directory_iterator lists every name with its type");

  // errno through both the error_code and the throwing forms.
  (void)fs::file_size(base / "missing", ec);
  Check(ec == std::errc::no_such_file_or_directory, "a missing file's error code");
  fs::rename(base / "empty", base / "renamed", ec);
  Check(!ec && fs::exists(base / "renamed") && !fs::exists(base / "empty"), "rename");
  try {
    fs::create_directory(base / "missing" / "deeper");
    Check(false, "create_directory under a missing folder returned");
  } catch (const fs::filesystem_error& e) {
    Check(e.code() == std::errc::no_such_file_or_directory, "filesystem_error's code");
  }

  Check(fs::remove_all(base, ec) == 5 && !ec && !fs::exists(base), "remove_all");
}

[[noreturn]] void ThrowToNoHandler() { throw std::runtime_error("uncaught"); }

// An exception nobody catches ends the program with abort, as the runtime's plain
// terminate handler does. The child throws through a pointer, outside every handler.
void CheckUncaughtEndsWithAbort() {
  void (*volatile thrower)() = ThrowToNoHandler;
  const pid_t child = fork();
  if (child == 0) thrower();
  int status = 0;
  Check(child > 0 && waitpid(child, &status, 0) == child, "the child ran");
  Check(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, "an uncaught exception aborts");
}

}  // namespace

int main() {
  try {
    CheckExceptions();
    CheckFilesystem();
  } catch (const std::exception& e) {
    Check(false, e.what());  // an exception that should have been caught inside
  }
  CheckUncaughtEndsWithAbort();
  if (failures == 0) std::puts("runtime check: exceptions and std::filesystem work");
  return failures == 0 ? 0 : 1;
}
