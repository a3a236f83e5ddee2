/*
 * Makes a randomly named file or directory in a given folder, trying another name while the one
 * picked is taken, and removes it when the TempPath object ends unless Keep was called. The path
 * is stored only after creation succeeds, so a failed attempt leaves nothing to remove. There is
 * room for one path, so use one object for each file or directory.
 */
#include "unattended/temp_path.h"

#include "platform/io_status.h"

#include <random>

namespace unattended {

namespace fs = std::filesystem;

namespace {

constexpr int kAttempts = 100;

std::string RandomSuffix() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  // Both bounds are inclusive: the array has 37 bytes with its terminator, so 35 is the index of
  // the last character, '9'.
  std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
  std::string out(8, 'x');
  for (char& c : out) c = kChars[pick(device)];
  return out;
}

}  // namespace

TempPath::~TempPath() {
  if (!path_.empty() && !kept_) {
    std::error_code ec;
    // The error_code form is used because a destructor must not throw; a failed removal passes
    // silently.
    fs::remove_all(path_, ec);
  }
}

bool TempPath::MakeDirectory(const fs::path& parent, const std::string& name, std::string& error) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path candidate = parent / ("." + name + "-" + RandomSuffix());
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      fs::permissions(candidate, fs::perms::owner_all, ec);
      return true;
    }
    // For a directory that already exists, create_directory returns false with ec clear, so that
    // case also goes on to the next name.
    if (ec && ec != std::errc::file_exists) {
      // The folder is named, not the temporary name tried in it.
      error =
          parent.string() + (ec == std::errc::no_such_file_or_directory
                                 ? ": does not exist"
                                 : ": cannot be written: " + platform::SystemErrorText(ec.value()));
      return false;
    }
  }
  error = parent.string() + ": no temporary directory could be made there";
  return false;
}

FilePtr TempPath::CreateFile(const fs::path& parent, const std::string& name, std::string& error) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const fs::path candidate = parent / ("." + name + "." + RandomSuffix() + ".tmp");
    // The "x" makes the open fail if the name exists, instead of emptying that file.
    std::FILE* f = platform::OpenStream(candidate, "wbx");
    if (f) {
      path_ = candidate;
      return FilePtr(f);
    }
    const platform::Result failure = platform::LastLibraryFailure();
    if (failure.kind != platform::ResultKind::kExists) {
      error = failure.kind == platform::ResultKind::kNotFound
                  ? parent.string() + ": does not exist"
                  : (parent / name).string() + ": cannot be written: " + failure.message;
      return nullptr;
    }
  }
  error = parent.string() + ": no temporary file could be made there";
  return nullptr;
}

}  // namespace unattended
