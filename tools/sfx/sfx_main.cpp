// quenby-sfx: the stub at the front of every payload. It finds the tar.gz behind its own
// code through the trailer at the end of its file and extracts it into the destination
// named on its command line, a host directory or a floppy slot.
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "payload/archive_source.h"
#include "payload/payload_format.h"
#include "payload/payload_listing.h"
#include "payload/payload_trailer.h"
#include "platform/directory_handle.h"
#include "platform/dos.h"
#include "platform/own_program.h"
#include "platform/side_thread.h"
#include "platform/stdio_file.h"
#include "tools/sfx/directory_destination.h"
#include "tools/sfx/floppy_destination.h"
#include "tools/sfx/interruption.h"
#include "tools/sfx/sfx_options.h"

namespace {

int Fail(const std::string& program, const std::string& message, int status) {
  std::fflush(stdout);
  // Messages about the payload itself already begin with its name.
  if (message.rfind(program + ": ", 0) == 0) {
    std::fprintf(stderr, "%s\n", message.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
  }
  return status;
}

// Runs `work` on a thread of its own (platform/side_thread.h: signals blocked there,
// started on another processor) until Join; where no thread can be had, Join runs it.
class SideWork {
 public:
  explicit SideWork(std::function<void()> work) : work_(std::move(work)) {
    // Without a thread the work is done in Join: the reason is not needed.
    (void)thread_.Start([](void* self) { static_cast<SideWork*>(self)->work_(); }, this);
  }
  ~SideWork() { Join(); }
  SideWork(const SideWork&) = delete;
  SideWork& operator=(const SideWork&) = delete;

  void Join() {
    if (thread_.Started()) {
      thread_.Join();
    } else if (work_) {
      work_();
    }
    work_ = nullptr;
  }

 private:
  std::function<void()> work_;
  platform::SideThread thread_;
};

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
  if (has_drive) {
    // A drive mapped to a folder that is not there: only the directories below it are
    // made.
    const std::string root = platform::DriveHostPath(dest[0]);
    if (!root.empty() && !platform::IsHostDirectory(root)) {
      error = dest.substr(0, 2) + "\\: the drive's folder does not exist";
      return false;
    }
  }
  if (!platform::ResolvePath(dest, out.host_path)) {
    error = dest + ": no such drive, or the path leaves its drive";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::BufferStandardOutput();
  // No locale is set: names in the archive are taken as the bytes they are stored as.
  const std::string self = platform::OwnProgramPath();
  // Messages name the program by its file name alone: the payload usually runs from a
  // temporary folder that means nothing to the user.
  const std::string program = self.substr(self.rfind('/') + 1);

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  sfx::SfxOptions options;
  std::string error;
  if (!sfx::ParseSfxOptions(args, options, error)) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(),
                 sfx::SfxUsage(program).c_str());
    return payload::kExitBadOptions;
  }
  if (options.help) {
    std::fputs(sfx::SfxUsage(program).c_str(), stdout);
    return payload::kExitOk;
  }
  if (options.version) {
    std::printf("quenby-sfx (Dervanto) %s\n", DERVANTO_VERSION);
    return payload::kExitOk;
  }
  sfx::CatchInterruptions();

  // Read through the platform's path to this very file (not argv[0], nor the name the
  // messages use), mapped once for the check and the extraction.
  auto file = payload::MapPayload(platform::OwnProgramFile(), program, error);
  if (!file) return Fail(program, error, payload::kExitMissing);
  payload::Trailer trailer;
  int status = payload::FindArchive(*file, program, trailer, error);
  if (status != payload::kExitOk) return Fail(program, error, status);

  Destination destination;
  std::string destination_error;
  const bool destination_found =
      options.list || ResolveDestination(options.destination, destination, destination_error);
  // This thread inflates the archive while a second one checks its CRC-32 and reads a
  // floppy slot's image; nothing is written or shown before the check has passed, and
  // its failure is told before one of the destination.
  auto source = payload::ArchiveSource::Start(file, trailer, /*inflate_here=*/true);
  int check_status = payload::kExitOk;
  std::string check_error;
  sfx::FloppyVolume floppy;
  {
    SideWork check([&] {
      check_status = payload::CheckArchive(*file, program, trailer, check_error);
      if (check_status == payload::kExitOk && destination_found && !options.list &&
          destination.floppy) {
        floppy = sfx::OpenFloppyVolume(destination.host_path);
      }
    });
    source->InflateHere();
  }
  if (check_status != payload::kExitOk) return Fail(program, check_error, check_status);
  if (!destination_found) return Fail(program, destination_error, payload::kExitBadOptions);
  status = source->OpenReader(program, error);
  if (status != payload::kExitOk) return Fail(program, error, status);

  if (options.list) {
    std::vector<payload::PackedEntry> entries;
    status = payload::ReadEntries(*source, program, entries, error);
    if (status != payload::kExitOk) return Fail(program, error, status);
    std::fputs(payload::FormatListing(entries).c_str(), stdout);
    return payload::kExitOk;
  }

  if (destination.floppy) {
    status = sfx::ExtractToFloppy(source->Get(), std::move(floppy), destination.host_path,
                                  destination.subdirectory, source->BlocksStay(), error);
  } else {
    sfx::ExtractSettings settings;
    settings.restore_directories = options.restore_directories;
    settings.overwrite = options.overwrite;
    status = sfx::ExtractToDirectory(*source, destination.host_path, settings, error);
  }
  if (status != payload::kExitOk) return Fail(program, error, status);
  return payload::kExitOk;
}
