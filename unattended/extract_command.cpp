/*
 * Extracts one disk or the whole set by running the payload programs one after another. Loading
 * and the option checks come first, then the output directory is prepared, and only then does a
 * PayloadRunner start children that see that directory as drive C:. The first failure ends the
 * run, and disks extracted before it stay in place. The result is 0, 2 for options that do not
 * suit the file or directory, 128 plus the signal number after an interruption, a payload's own
 * positive status, or 1.
 */
#include <filesystem>

#include "platform/io_status.h"
#include "platform/tool_process.h"
#include "records/records.h"
#include "termcodec/shown_text.h"
#include "unattended/commands.h"
#include "unattended/distribution.h"
#include "unattended/messages.h"
#include "unattended/output_directory.h"
#include "unattended/payload_run.h"

namespace unattended {

namespace fs = std::filesystem;

namespace {

// What the program's JoinPath keeps of a DstSubDir: its last component, the drive prefix
// and every directory before it dropped.
std::string LastComponent(std::string_view sub_dir) {
  // "C:\APPS\DEMO" gives "DEMO". The prefix needs its own step because "C:DEMO" has no separator
  // to cut at. A text that ends in a separator gives an empty result, which means the output
  // directory itself.
  if (sub_dir.size() >= 2 && sub_dir[1] == ':') sub_dir.remove_prefix(2);
  const std::size_t cut = sub_dir.find_last_of("\\/");
  if (cut != std::string_view::npos) sub_dir.remove_prefix(cut + 1);
  return std::string(sub_dir);
}

}  // namespace

// options.disk 0 stands for the whole set. `set` may be null; otherwise it is filled before the
// first payload runs, so its contents do not show that the extraction succeeded.
int Extract(const ExtractOptions& options, TextOutput& err, ExtractedSet* set) {
  Distribution d;
  if (!LoadForCommand(options.file, /*sound=*/true, d, err)) return 1;
  std::string error;
  if (!PayloadsRunHere(d, error)) {
    err << Prefix() << error << '\n';
    return 1;
  }
  // Without this test a number past the last disk would match nothing in the loop below and end as
  // a success.
  if (options.disk > static_cast<int>(d.disks.size())) {
    err << Prefix() << "--disk " << options.disk << ": " << options.file << " has "
        << d.disks.size() << " disk(s)\n";
    return 2;
  }
  // Runs before the output directory is touched, looks only at the chosen disks, and names every
  // damaged one before it gives up.
  if (options.sound_archives_only) {
    bool damaged = false;
    for (const DiskView& disk : d.disks) {
      if ((options.disk == 0 || disk.number == options.disk) && disk.kind == PayloadKind::kPacked &&
          !disk.archive_sound) {
        err << Prefix() << PayloadName(d, disk) << ": damaged; nothing was extracted\n";
        damaged = true;
      }
    }
    if (damaged) {
      for (const auto& p : d.problems) err << "  " << termcodec::ShownText(p) << '\n';
      return 1;
    }
  }
  // A directory that does not exist yet counts as empty and is made by the next step.
  if (options.empty_output_only && HoldsEntries(options.output)) {
    err << Prefix() << options.output << ": not empty; give --overwrite to extract into it\n";
    return 2;
  }
  if (!PrepareOutputDirectory(options.output, error)) {
    err << Prefix() << error << '\n';
    return 1;
  }
  std::error_code ec;
  // canonical needs an existing path, so it follows PrepareOutputDirectory. The absolute result
  // holds whatever the child's working directory is.
  const fs::path root = fs::canonical(options.output, ec);
  if (ec) {
    err << Prefix() << options.output << ": " << platform::SystemErrorText(ec.value()) << '\n';
    return 1;
  }
  PayloadRunner runner(d);
  if (!runner.Prepare(error)) {
    err << Prefix() << error << '\n';
    return 1;
  }
  // The output directory is drive C: and the destination its root, so the payload finds
  // its sub-directory through the drive table exactly as in the hard disk copy.
  const platform::EnvironmentSettings settings = {{"DERVANTO_DRIVE_C", root.string()},
                                                  {"DERVANTO_CURRENT_DRIVE", "C"}};
  // Taken from the set's first disk, even when options.disk picks another.
  if (set != nullptr && !d.disks.empty()) {
    set->install_directory =
        (root / LastComponent(records::FieldText(d.disks.front().record.DstSubDir))).string();
    set->install_file = std::string(records::FieldText(d.header.InstallFile));
  }
  const int total = static_cast<int>(d.disks.size());
  // The share of the set done, by the size of the payloads extracted.
  std::uint64_t all_bytes = 0, done_bytes = 0;
  for (const DiskView& disk : d.disks)
    if (options.disk == 0 || disk.number == options.disk) all_bytes += disk.payload_size;
  for (const DiskView& disk : d.disks) {
    if (options.disk != 0 && disk.number != options.disk) continue;
    // Tested between payloads, so that no new one starts after a signal. Signal 2 gives 130.
    if (platform::TerminationSignal() != 0) return 128 + platform::TerminationSignal();
    const std::string sub = LastComponent(records::FieldText(disk.record.DstSubDir));
    const std::string shown =
        sub.empty() ? options.output : (fs::path(options.output) / sub).string();
    if (!options.quiet) {
      err << Prefix() << "disk " << disk.number << "/" << total << ": extracting into "
          << termcodec::ShownText(shown) << '\n';
      err.Flush();
    }
    std::string message;
    const int status = runner.Run(disk, "C:\\" + sub, settings, message);
    // Looked at before the status, so that a payload stopped by the signal is reported as
    // interrupted and not as failed.
    if (const int signal_number = platform::TerminationSignal(); signal_number != 0) {
      err << Prefix() << "interrupted\n";
      return 128 + signal_number;
    }
    if (status != 0) {
      err << Prefix() << PayloadName(d, disk) << ": extraction failed";
      // A negative status means that the payload was not run to an end of its own, so there is no
      // number to show and the result is 1.
      if (status > 0) err << " (status " << status << ")";
      err << ": " << message << '\n';
      return status > 0 ? status : 1;
    }
    // With payloads of 300 and 100 bytes the first brings the figure to 300 * 100 / 400 = 75%.
    // When the chosen payloads are all empty, 100 is printed in place of a division by zero.
    done_bytes += disk.payload_size;
    if (!options.quiet) {
      err << Prefix() << "disk " << disk.number << "/" << total << ": done, "
          << (all_bytes == 0 ? 100 : done_bytes * 100 / all_bytes) << "% of the set" << '\n';
      err.Flush();
    }
  }
  return 0;
}

}  // namespace unattended
