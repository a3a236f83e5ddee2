// quenby-pack: builds a distribution program from its description, and inspects, verifies,
// extracts or images a built one.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/tool_process.h"
#include "termcodec/shown_text.h"
#include "tools/pack/builder.h"
#include "tools/pack/command_line.h"
#include "tools/pack/examine.h"
#include "tools/pack/unattended.h"

namespace {

constexpr int kUsageError = 2;

std::string Beside(const char* program) {
  return (std::filesystem::path(platform::ProgramPath()).parent_path() / program).string();
}

int Build(const pack::CommandLine& line) {
  pack::BuildOptions options;
  options.description = line.input;
  options.output = line.output;
  options.runtime = line.runtime.empty() ? Beside("quenby") : line.runtime;
  options.stub = line.stub.empty() ? Beside("quenby-sfx") : line.stub;
  std::string error;
  if (!pack::BuildProgram(options, error)) {
    // One problem a line. A message may quote a description's text or the name of a file
    // it points at.
    std::size_t count = 0;
    for (std::size_t start = 0; start <= error.size(); ++count) {
      const std::size_t end = std::min(error.find('\n', start), error.size());
      std::cerr << "quenby-pack: " << termcodec::ShownText(error.substr(start, end - start))
                << '\n';
      start = end + 1;
    }
    if (count > 1) std::cerr << "quenby-pack: " << count << " problems; nothing was written\n";
    return 1;
  }
  if (!line.quiet) std::cerr << "quenby-pack: wrote " << options.output << '\n';
  return 0;
}

int Run(const pack::CommandLine& line) {
  switch (line.command) {
    case pack::Command::kUsageError:
      std::cerr << "quenby-pack: " << line.error << "\n\n" << pack::UsageText(line.topic);
      return kUsageError;
    case pack::Command::kHelp:
      std::cout << pack::UsageText(line.topic);
      return 0;
    case pack::Command::kVersion:
      std::cout << "quenby-pack (Dervanto) " << DERVANTO_VERSION << '\n';
      return 0;
    case pack::Command::kInspect:
      return line.json ? pack::InspectJson(line.input, std::cout, std::cerr)
                       : pack::Inspect(line.input, std::cout, std::cerr);
    case pack::Command::kVerify:
      return pack::Verify(line.input, std::cerr);
    case pack::Command::kExtract:
      return pack::Extract({line.input, line.output, line.disk, line.quiet}, std::cerr);
    case pack::Command::kImages:
      return pack::MakeImages(
          {line.input, line.output, line.system_files,
           line.format.empty() ? Beside("FORMAT.COM") : line.format, line.quiet},
          std::cerr);
    case pack::Command::kBuild:
      return Build(line);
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
