/*
 * Makes one diskette image for each disk of a distribution. What can be refused beforehand, such
 * as missing system files or an unusable target name, is checked before the first image is begun.
 * Then, disk by disk, an empty temporary file is formatted as drive A:, the payload is extracted
 * onto it, and it is renamed to its final name. A failure or signal ends the run, and images
 * already in place stay there.
 */
#include <cstdlib>
#include <filesystem>

#include "payload/payload_format.h"
#include "platform/io_status.h"
#include "platform/tool_process.h"
#include "records/records.h"
#include "termcodec/shown_text.h"
#include "unattended/commands.h"
#include "unattended/distribution.h"
#include "unattended/messages.h"
#include "unattended/output_directory.h"
#include "unattended/payload_run.h"
#include "unattended/temp_path.h"

namespace unattended {

namespace fs = std::filesystem;

namespace {

// The result for a failure that brings no positive status of a child process with it.
constexpr int kFailed = 1;

std::string ImageName(int disk) { return "disk" + std::to_string(disk) + ".img"; }

// Replaces every mention of `from` in `text` by `to`.
std::string Renamed(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a `to` that contains `from` cannot loop for
  // ever. An empty `from` would match at every position and is left out by the condition.
  for (std::size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos;
       at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The system files for bootable disks: the option, else DERVANTO_SYSTEM_FILES.
bool SystemFilesFor(const Distribution& d, const ImagesOptions& options, std::string& directory,
                    std::string& error) {
  // Only the first bootable disk is remembered, to be named in the error message.
  const DiskView* bootable = nullptr;
  for (const DiskView& disk : d.disks)
    if (!bootable && records::Bootable(disk.record)) bootable = &disk;
  // A set without bootable disks needs no system files: `directory` stays as it was, and a bad
  // option or setting is not looked at.
  if (!bootable) return true;
  directory = options.system_files;
  if (directory.empty()) {
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* setting = std::getenv("DERVANTO_SYSTEM_FILES");
    directory = setting ? setting : "";
  }
  if (directory.empty()) {
    error =
        PayloadName(d, *bootable) +
        " is bootable: give the system files with --system-files DIR (or DERVANTO_SYSTEM_FILES)";
    return false;
  }
  std::error_code ec;
  if (!fs::exists(directory, ec)) {
    error = directory + " (the system files): does not exist";
    return false;
  }
  if (!fs::is_directory(directory, ec)) {
    error = directory + " (the system files): not a directory";
    return false;
  }
  // Made absolute because the path is handed to child processes in their environment.
  directory = fs::absolute(directory, ec).string();
  return true;
}

}  // namespace

int MakeImages(const ImagesOptions& options, TextOutput& err) {
  Distribution d;
  std::string error;
  // Prints the message and hands the status back, so that a caller can report and leave in one
  // return statement.
  auto fail = [&](const std::string& message, int status = kFailed) {
    err << Prefix() << message << '\n';
    return status;
  };
  if (!LoadForCommand(options.file, /*sound=*/true, d, err)) return kFailed;
  if (!PayloadsRunHere(d, error)) return fail(error);
  std::string system_files;
  if (!SystemFilesFor(d, options, system_files, error)) return fail(error);
  std::error_code ec;
  if (!fs::is_regular_file(options.format_command, ec))
    return fail(options.format_command + ": the format command is not there (use --format PATH)");
  if (!PrepareOutputDirectory(options.output, error)) return fail(error);
  // All targets are checked in a pass of their own, so that trouble with the last disk shows
  // before time is spent on the first. An image that does not exist yet passes both tests.
  for (const DiskView& disk : d.disks) {
    const fs::path image = fs::path(options.output) / ImageName(disk.number);
    if (fs::is_directory(image, ec))
      return fail(image.string() + ": is a directory; an image cannot replace it");
    // An image put in place over the distribution itself would destroy what is read.
    if (fs::equivalent(image, options.file, ec))
      return fail(image.string() + ": is " + options.file +
                  ", the program the images are made from; choose another -o DIR");
  }
  const std::string format_command = fs::absolute(options.format_command, ec).string();
  PayloadRunner runner(d);
  if (!runner.Prepare(error)) return fail(error);

  const int total = static_cast<int>(d.disks.size());
  for (const DiskView& disk : d.disks) {
    if (platform::TerminationSignal() != 0) return 128 + platform::TerminationSignal();
    const fs::path image = fs::path(options.output) / ImageName(disk.number);
    const std::string label(records::FieldText(disk.record.Label));
    const bool bootable = records::Bootable(disk.record);
    if (!options.quiet) {
      err << Prefix() << "disk " << disk.number << "/" << total << ": " << image.string()
          << " (label \"" << termcodec::ShownText(label) << "\"" << (bootable ? ", bootable" : "")
          << ")" << '\n';
      err.Flush();
    }

    // A new, empty diskette in the slot, as the master diskettes start from.
    TempPath temporary;
    // The temporary file is made in the folder of the final image, which keeps the rename below
    // within one file system.
    if (!temporary.CreateFile(image.parent_path(), image.filename().string(), error))
      return fail(error);
    const std::string slot = fs::absolute(temporary.path(), ec).string();
    // These settings serve both the format command and the payload, so "A:" means the same file to
    // both.
    platform::EnvironmentSettings settings = {{"DERVANTO_DRIVE_A", slot}};
    if (bootable) settings.emplace_back("DERVANTO_SYSTEM_FILES", system_files);

    // The command line of a full format of a new diskette: no /Q.
    std::string message;
    // The command's path must come first, since RunHelper names args[0] in its messages. /S is
    // given only for a bootable disk, and the label stands in quotes: /V:"DEMO".
    const std::vector<std::string> format_args = {
        format_command, "A:", "/F:1.44", "/U", "", bootable ? "/S" : "", "/V:\"" + label + "\""};
    int status = runner.RunHelper(format_args, "\nn\n", settings, message);
    // The format command's dialogue comes first; its last line says why it stopped.
    message = Renamed(message.substr(message.find_last_of('\n') + 1), slot, image.string());
    // A signal is looked at before the status, since a child that was stopped by it would
    // otherwise be reported as a failed format.
    if (platform::TerminationSignal() != 0)
      return fail("interrupted", 128 + platform::TerminationSignal());
    if (status != 0) {
      return fail(PayloadName(d, disk) + ": the diskette image cannot be formatted" +
                      (status > 0 ? " (FORMAT.COM status " + std::to_string(status) + ")" : "") +
                      ": " + message,
                  status > 0 ? status : kFailed);
    }

    // The payload goes to the root of the diskette; the record's DstSubDir plays no part here,
    // unlike in Extract.
    status = runner.Run(disk, "A:\\", settings, message);
    // The payload knows only the temporary file, so its name is replaced by that of the image the
    // user asked for.
    message = Renamed(message, slot, image.string());
    if (platform::TerminationSignal() != 0)
      return fail("interrupted", 128 + platform::TerminationSignal());
    // Comes before the general test so that a full diskette gets a message of its own. Its status
    // is returned unchanged.
    if (status == payload::kExitFull)
      return fail(PayloadName(d, disk) + ": does not fit a 1.44 Mb diskette: " + message, status);
    if (status != 0) {
      return fail(PayloadName(d, disk) + ": extraction failed" +
                      (status > 0 ? " (status " + std::to_string(status) + ")" : "") + ": " +
                      message,
                  status > 0 ? status : kFailed);
    }
    // The final name is touched only after both children have succeeded, so an older image of that
    // name survives a failed run.
    fs::rename(temporary.path(), image, ec);
    if (ec)
      return fail(image.string() +
                  ": cannot be put in place: " + platform::SystemErrorText(ec.value()));
    // Reached only when the rename has worked and nothing is left under the temporary name.
    temporary.Keep();
    // Progress goes by disk number, not by bytes as in Extract: disk 1 of 3 gives 100 / 3 = 33%.
    if (!options.quiet) {
      err << Prefix() << "disk " << disk.number << "/" << total << ": done, "
          << disk.number * 100 / total << "% of the set" << '\n';
      err.Flush();
    }
  }
  return 0;
}

}  // namespace unattended
