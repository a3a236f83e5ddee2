// quenby-sfx: the stub at the front of every payload. It finds the tar.gz behind its own
// code through the trailer at the end of its file and extracts it into the destination
// named on its command line, a host directory or a floppy slot.
#include <cctype>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tools/sfx/directory_destination.h"
#include "tools/sfx/floppy_destination.h"
#include "tools/sfx/payload_format.h"
#include "tools/sfx/payload_listing.h"
#include "tools/sfx/payload_trailer.h"
#include "tools/sfx/sfx_options.h"

namespace {

// The kernel's link to our own file: it stays valid whatever argv[0] says.
constexpr const char* kSelf = "/proc/self/exe";

int Fail(const std::string& program, const std::string& message, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  return status;
}

// Where DEST goes: a floppy slot (its host path and the directory inside the image) or a
// host directory.
struct Destination {
  bool floppy = false;
  std::string host_path;
  std::string subdirectory;  // floppy only: "DIR\SUB", no leading or trailing "\"
};

bool ResolveDestination(const std::string& dest, Destination& out, std::string& error) {
  if (dest.front() == '/') {
    out.host_path = dest;
    return true;
  }
  const bool has_drive =
      dest.size() >= 2 && dest[1] == ':' && std::isalpha(static_cast<unsigned char>(dest[0]));
  if (has_drive && platform::KindOfDrive(dest[0]) == platform::DriveKind::kFloppySlot) {
    out.floppy = true;
    out.host_path = platform::DriveHostPath(dest[0]);
    std::string sub = dest.substr(2);
    for (char& c : sub) {
      if (c == '/') c = '\\';
    }
    const auto first = sub.find_first_not_of('\\');
    const auto last = sub.find_last_not_of('\\');
    out.subdirectory = first == std::string::npos ? "" : sub.substr(first, last - first + 1);
    return true;
  }
  if (!platform::ResolvePath(dest, out.host_path)) {
    error = dest + ": no such drive, or the path leaves its drive";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Names in the archive are UTF-8: extract them as they are stored.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
  std::error_code ec;
  std::string self = std::filesystem::read_symlink(kSelf, ec).string();
  if (ec || self.empty()) self = kSelf;
  const std::string program = std::filesystem::path(self).filename().string();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  sfx::SfxOptions options;
  std::string error;
  if (!sfx::ParseSfxOptions(args, options, error)) {
    return Fail(program, error + " (try --help)", sfx::kExitBadOptions);
  }
  if (options.help) {
    std::fputs(sfx::SfxUsage(program).c_str(), stdout);
    return sfx::kExitOk;
  }

  // Read through the kernel's link, name the real file in messages.
  sfx::Trailer trailer;
  int status = sfx::LocateArchive(kSelf, self, trailer, error);
  if (status != sfx::kExitOk) return Fail(program, error, status);
  auto source = sfx::ArchiveSource::Open(kSelf, self, trailer, status, error);
  if (!source) return Fail(program, error, status);

  if (options.list) {
    std::vector<sfx::PackedEntry> entries;
    status = sfx::ReadEntries(*source, self, entries, error);
    if (status != sfx::kExitOk) return Fail(program, error, status);
    std::fputs(sfx::FormatListing(entries).c_str(), stdout);
    return sfx::kExitOk;
  }

  Destination destination;
  if (!ResolveDestination(options.destination, destination, error)) {
    return Fail(program, error, sfx::kExitBadOptions);
  }
  if (destination.floppy) {
    status =
        sfx::ExtractToFloppy(source->Get(), destination.host_path, destination.subdirectory, error);
  } else {
    sfx::ExtractSettings settings;
    settings.restore_directories = options.restore_directories;
    settings.overwrite = options.overwrite;
    status = sfx::ExtractToDirectory(*source, destination.host_path, settings, error);
  }
  if (status != sfx::kExitOk) return Fail(program, error, status);
  return sfx::kExitOk;
}
