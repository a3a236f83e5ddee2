// quenby-pack: builds a distribution program from its description, and inspects, verifies,
// extracts, images or previews a built one.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/tool_process.h"
#include "termcodec/shown_text.h"
#include "tools/pack/builder.h"
#include "tools/pack/command_line.h"
#include "tools/pack/init_description.h"
#include "tools/pack/preview_command.h"
#include "unattended/commands.h"
#include "unattended/examine.h"
#include "unattended/text_output.h"

namespace {

constexpr int kUsageError = 2;

// Data on standard output; notes, progress and errors on standard error.
unattended::TextOutput& Out() { return unattended::StandardOutput(); }
unattended::TextOutput& Err() { return unattended::StandardError(); }

std::string Beside(const char* program) {
  return (std::filesystem::path(platform::ProgramPath()).parent_path() / program).string();
}

// The machine this builder was built for, the default of --arch.
#if defined(__aarch64__)
constexpr const char* kOwnArch = "aarch64";
#else
constexpr const char* kOwnArch = "x86_64";
#endif

// The runtime or the stub for `arch` on `target`: beside quenby-pack for its own machine
// and system; for another one in a folder named for it (ARCH/, or windows/ with the
// programs' .exe names) beside quenby-pack (a build tree) or in ../lib/dervanto/ (an
// installed set). Empty with the reason when neither has it.
std::string ProgramFor(const std::string& arch, pack::Target target, const char* program,
                       std::string& error) {
  const bool windows = target == pack::Target::kWindows;
  if (!windows && (arch.empty() || arch == kOwnArch)) return Beside(program);
  const std::string folder = windows ? "windows" : arch;
  const std::string name = windows ? std::string(program) + ".exe" : std::string(program);
  const std::filesystem::path bin = std::filesystem::path(platform::ProgramPath()).parent_path();
  const std::filesystem::path places[] = {bin / folder / name,
                                          bin / ".." / "lib" / "dervanto" / folder / name};
  for (const auto& place : places) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(place, ec)) return place.lexically_normal().string();
  }
  const std::string option = windows ? "--target windows" : "--arch " + arch;
  const std::string maker = windows ? "the Windows build (README.md) puts it there"
                                    : "scripts/cross-build.sh " + arch + " builds one";
  error = option + ": no " + folder + " " + name + " in " + places[0].string() + " or " +
          places[1].lexically_normal().string() + " (" + maker + "; or give --runtime and --stub)";
  return "";
}

// The problems in `error`, one a line; their number. A message may quote a description's
// text or the name of a file it points at.
std::size_t PrintProblems(const std::string& error) {
  std::size_t count = 0;
  for (std::size_t start = 0; start <= error.size(); ++count) {
    const std::size_t end = std::min(error.find('\n', start), error.size());
    Err() << "quenby-pack: " << termcodec::ShownText(error.substr(start, end - start)) << '\n';
    start = end + 1;
  }
  return count;
}

int Build(const pack::CommandLine& line) {
  pack::BuildOptions options;
  options.description = line.input;
  options.output = line.output;
  options.target = line.target == "windows" ? pack::Target::kWindows : pack::Target::kLinux;
  std::string error;
  options.runtime =
      line.runtime.empty() ? ProgramFor(line.arch, options.target, "quenby", error) : line.runtime;
  if (options.runtime.empty()) {
    Err() << "quenby-pack: " << error << '\n';
    return 1;
  }
  options.stub =
      line.stub.empty() ? ProgramFor(line.arch, options.target, "quenby-sfx", error) : line.stub;
  if (options.stub.empty()) {
    Err() << "quenby-pack: " << error << '\n';
    return 1;
  }
  std::vector<std::string> notes;
  options.notes = &notes;
  const bool built = pack::BuildProgram(options, error);
  // The plan of a Tree spread over diskettes, also when the build stops after it.
  if (!line.quiet)
    for (const std::string& note : notes) Err() << "quenby-pack: " << note << '\n';
  if (!built) {
    if (const std::size_t count = PrintProblems(error); count > 1)
      Err() << "quenby-pack: " << count << " problems; nothing was written\n";
    return 1;
  }
  if (!line.quiet) Err() << "quenby-pack: wrote " << options.output << '\n';
  return 0;
}

// A starting description for a tree: written to the file (never replacing one) or to
// standard output, with the plan on standard error.
int Init(const pack::CommandLine& line) {
  const bool to_output = line.output == "-";
  std::string text, error;
  std::vector<std::string> notes;
  std::error_code ec;
  if (!to_output && std::filesystem::exists(std::filesystem::symlink_status(line.output, ec))) {
    Err() << "quenby-pack: " << line.output
          << ": exists already; init never replaces a file (choose another -o or remove it)\n";
    return 1;
  }
  if (!pack::MakeStartingDescription(line.input, line.output, text, notes, error) ||
      (!to_output && !pack::WriteNewFile(line.output, text, error))) {
    PrintProblems(error);
    return 1;
  }
  if (to_output) Out() << text;
  if (!line.quiet) {
    for (const std::string& note : notes) Err() << "quenby-pack: " << note << '\n';
    if (!to_output) Err() << "quenby-pack: wrote " << line.output << '\n';
  }
  return 0;
}

int Run(const pack::CommandLine& line) {
  switch (line.command) {
    case pack::Command::kUsageError:
      Err() << "quenby-pack: " << line.error << "\n\n" << pack::UsageText(line.topic);
      return kUsageError;
    case pack::Command::kHelp:
      Out() << pack::UsageText(line.topic);
      return 0;
    case pack::Command::kVersion:
      Out() << "quenby-pack (Dervanto) " << DERVANTO_VERSION << '\n';
      return 0;
    case pack::Command::kInspect:
      return line.json ? unattended::InspectJson(line.input, Out(), Err())
                       : unattended::Inspect(line.input, Out(), Err());
    case pack::Command::kVerify:
      return unattended::Verify(line.input, Err());
    case pack::Command::kExtract:
      return unattended::Extract({line.input, line.output, line.disk, line.quiet}, Err());
    case pack::Command::kImages:
      return unattended::MakeImages(
          {line.input, line.output, line.system_files,
           line.format.empty() ? Beside("FORMAT.COM") : line.format, line.quiet},
          Err());
    case pack::Command::kPreview:
      return pack::Preview({line.input, line.output, line.png, line.quiet}, Err());
    case pack::Command::kBuild:
      return Build(line);
    case pack::Command::kInit:
      return Init(line);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const pack::CommandLine line =
      pack::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  // Every command makes temporary files (the build its payloads and the program under a
  // temporary name, the others a copy of each payload): a termination is recorded, the
  // command ends its current step and removes what it made, and the status tells of the
  // signal.
  platform::WatchTerminations();
  const int status = Run(line);
  if (const int signal_number = platform::TerminationSignal(); signal_number != 0)
    return 128 + signal_number;
  return status;
}
