/*
 * Runs payload programs and helper commands as child processes. Prepare must succeed before Run or
 * RunHelper, because both write a file into the temporary directory it makes and remove that file
 * once the child is done. Both return -1 when the file cannot be written or the child cannot be
 * started, and the child's own status otherwise.
 */
#include "unattended/payload_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/io_status.h"
#include "platform/stdio_file.h"

namespace unattended {

namespace fs = std::filesystem;

namespace {

// Messages are joined into longer lines by the callers, so trailing line ends and blanks have to
// go.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

// The system this program is built for, as TargetOf names it.
#if defined(_WIN32)
constexpr std::string_view kOwnTarget = "windows";
#else
constexpr std::string_view kOwnTarget = "linux";
#endif

}  // namespace

bool PayloadsRunHere(const Distribution& distribution, std::string& error) {
  const std::string_view target = TargetOf(distribution.runtime_format);
  // An unknown target is let through; whether its payloads run then shows when the first one is
  // started.
  if (target == "unknown" || target == kOwnTarget) return true;
  const std::string name = fs::path(distribution.file).filename().string();
  error = distribution.file + ": a distribution for " + std::string(target) +
          ": its payloads run there only; extract or image it there (" + name +
          " --extract DIR --accept, " + name + " --images DIR)";
  return false;
}

bool PayloadRunner::Prepare(std::string& error) {
  std::error_code ec;
  const fs::path parent = fs::temp_directory_path(ec);
  if (ec) {
    error = "no temporary directory: " + platform::SystemErrorText(ec.value());
    return false;
  }
  return work_.MakeDirectory(parent, "quenby-pack", error);
}

std::string PayloadRunner::Unmention(std::string text) const {
  const std::string prefix = work_.path().string() + "/";
  // Each erase shortens the text, so the search from the start comes to an end. Without the test
  // for an empty path the prefix would be a lone "/" and every slash would be lost.
  for (std::size_t at; !work_.path().empty() && (at = text.find(prefix)) != std::string::npos;)
    text.erase(at, prefix.size());
  return text;
}

int PayloadRunner::Run(const DiskView& disk, const std::string& destination,
                       const platform::EnvironmentSettings& settings, std::string& message) {
  std::string path;
  if (!WritePayloadFile(distribution_, disk, work_.path().string(), path, message)) return -1;
  // The destination is a DOS path such as C:\DEMO, which the payload resolves through the drive
  // variables in `settings`.
  const platform::ToolChildRun run =
      platform::RunToolChild({path, "-d", "-o", destination}, settings);
  std::error_code ec;
  // Removed before the status is looked at, so that every way out below is covered; a failure to
  // remove is ignored.
  fs::remove(path, ec);
  if (run.status < 0) {
    message =
        PayloadName(distribution_, disk) + ": its payload cannot be started: " + run.start.message;
    return -1;
  }
  if (run.status != 0) {
    // Run sets `message` from the child's errors only on failure, whereas RunHelper does so on
    // success too.
    message = Trimmed(Unmention(run.errors));
    if (message.empty()) message = "the payload ended with status " + std::to_string(run.status);
  }
  return run.status;
}

int PayloadRunner::RunHelper(const std::vector<std::string>& args, const std::string& answers,
                             const platform::EnvironmentSettings& settings, std::string& message) {
  const fs::path input = work_.path() / "answers.txt";
  std::FILE* out = platform::OpenStream(input, "wb");
  bool written = out != nullptr;
  if (written) {
    written = std::fwrite(answers.data(), 1, answers.size(), out) == answers.size();
    // fclose stands first so that the stream is closed even after a short write. Its result
    // counts, since buffered data may fail to reach the disk only then.
    written = std::fclose(out) == 0 && written;
  }
  if (!written) {
    message = "the answers for " + args[0] + " cannot be written to a temporary file";
    return -1;
  }
  const platform::ToolChildRun run = platform::RunToolChild(args, settings, input.string());
  std::error_code ec;
  fs::remove(input, ec);
  if (run.status < 0) {
    message = args[0] + ": cannot be started: " + run.start.message;
    return -1;
  }
  message = Trimmed(Unmention(run.errors));
  return run.status;
}

}  // namespace unattended
