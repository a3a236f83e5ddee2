// The program's own command line: with options it lists, checks, prints the licence,
// extracts or makes diskette images without screens or a terminal, through the same
// commands as the builder's (unattended/). --drive alone starts the screens.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bytes/ascii.h"
#include "datafile/datafile.h"
#include "datafile/program_file.h"
#include "flow/quenby.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/io_status.h"
#include "platform/tool_process.h"
#include "records/parse.h"
#include "screens/vendor_texts.h"
#include "termcodec/cp437.h"
#include "termcodec/shown_text.h"
#include "unattended/commands.h"
#include "unattended/examine.h"
#include "unattended/messages.h"
#include "unattended/program_line.h"
#include "unattended/temp_path.h"
#include "unattended/text_output.h"

namespace quenby {

namespace {

namespace fs = std::filesystem;
using unattended::ProgramCommand;

// The command line's data on standard output, its progress and messages on standard error.
unattended::TextOutput& Out() { return unattended::StandardOutput(); }
unattended::TextOutput& Err() { return unattended::StandardError(); }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (bytes::AsciiUpper(a[i]) != bytes::AsciiUpper(b[i])) return false;
  return true;
}

// An executable regular file `name` in `directory`: the exact name first, then ignoring
// case, as DOS names are looked for. Empty when there is none.
std::string FindProgram(const fs::path& directory, const std::string& name) {
  std::error_code ec;
  auto runnable = [&](const fs::path& path) {
    const fs::file_status status = fs::status(path, ec);
    return fs::is_regular_file(status) &&
           (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                    fs::perms::others_exec)) != fs::perms::none;
  };
  if (runnable(directory / name)) return (directory / name).string();
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameNameIgnoringCase(it->path().filename().string(), name) && runnable(it->path()))
      return it->path().string();
  }
  return {};
}

// The format command the images are made with: FORMAT.COM found through PATH (absolute
// entries only, as the diskette delivery looks for it), else beside the program file;
// empty when there is none.
std::string FindFormatCommand(const std::string& program_path) {
  const char* search = std::getenv("PATH");
  const std::string path = search ? search : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string directory = path.substr(start, end - start);
    start = end + 1;
    if (directory.empty() || directory[0] != '/') continue;
    if (std::string found = FindProgram(directory, "FORMAT.COM"); !found.empty()) return found;
  }
  return FindProgram(fs::path(program_path).parent_path(), "FORMAT.COM");
}

// --images DIR: made with the format command found, or else with the program's own copy
// of it: the program file started under the command's name, through a link in a private
// directory of the system's temporary one (the program may run from a read-only medium).
int MakeImages(const std::string& name, const std::string& program_path,
               const unattended::ProgramLine& line) {
  std::string format_command = FindFormatCommand(program_path);
  unattended::TempPath own_copy;
  if (format_command.empty()) {
    std::string error;
    std::error_code ec;
    if (!own_copy.MakeDirectory(platform::HostTemporaryDirectory(), "format", error)) {
      Err() << name << ": " << error << "\n";
      return unattended::kStatusFailed;
    }
    format_command = (own_copy.path() / "FORMAT.COM").string();
    fs::create_symlink(program_path, format_command, ec);
    if (ec) {
      Err() << name << ": " << format_command << ": " << platform::SystemErrorText(ec.value())
            << "\n";
      return unattended::kStatusFailed;
    }
  }
  return unattended::MakeImages(
      {program_path, line.directory, line.system_files, format_command, line.quiet}, Err());
}

// The licence the agreement screen pages through: the shipper's when the data file carries
// one, in UTF-8 like every other text the command line prints.
int PrintLicense(const std::string& name, const std::string& program_path) {
  records::ShipperTexts texts;
  platform::File file = platform::File::OpenRead(program_path);
  if (file.IsOpen()) {
    datafile::FileSource source(file);
    records::ParsedDataFile parsed = records::ParseDataFile(source);
    (void)file.Close();  // only read
    if (parsed.failure == records::kBadTexts) {
      Err() << name << ": " << termcodec::ShownText(program_path)
            << ": the data file is not valid: the shipper's texts: " << parsed.texts_damage << '\n';
      return unattended::kStatusFailed;
    }
    texts = std::move(parsed.texts);
  }
  const int pages = screens::AgreementPageCount(texts);
  for (int page = 1; page <= pages; ++page) {
    for (const char ch : screens::AgreementPage(texts, page)) {
      const auto byte = static_cast<std::uint8_t>(ch);
      if (byte < 0x80)
        Out() << ch;
      else
        Out() << termcodec::Cp437Glyph(byte);
    }
    Out() << "\n";
  }
  Out().Flush();
  return Out().Good() ? unattended::kStatusOk : unattended::kStatusFailed;
}

// After --extract --install: the installation program replaces this one, as after the
// hard disk copy's Yes: from the current directory, with no arguments of its own.
int StartInstallation(const std::string& name, const unattended::ExtractedSet& set) {
  if (set.install_file.empty()) {
    Err() << name << ": --install: the set has no installation program\n";
    return unattended::kStatusFailed;
  }
  const std::string program = FindProgram(set.install_directory, set.install_file);
  if (program.empty()) {
    Err() << name << ": --install: " << termcodec::ShownText(set.install_file) << " is not in "
          << termcodec::ShownText(set.install_directory) << '\n';
    return unattended::kStatusFailed;
  }
  Out().Flush();
  Err().Flush();
  platform::Result failure;
  (void)datafile::ExecProgram({program}, &failure);  // returns only when the start failed
  Err() << name << ": " << termcodec::ShownText(program)
        << ": cannot be started: " << platform::SystemErrorText(failure.code) << '\n';
  return unattended::kStatusFailed;
}

int Extract(const std::string& name, const std::string& program_path,
            const unattended::ProgramLine& line) {
  if (!line.accept) {
    Err() << name << ": --extract needs --accept: the software is copied only when you "
          << "accept its licence (read it with " << name << " --license)\n";
    return unattended::kStatusUsage;
  }
  unattended::ExtractOptions options;
  options.file = program_path;
  options.output = line.directory;
  options.disk = line.disk;
  options.quiet = line.quiet;
  options.empty_output_only = !line.overwrite;
  options.sound_archives_only = true;
  unattended::ExtractedSet set;
  const int status = unattended::Extract(options, Err(), &set);
  if (status != 0 || !line.install) return status;
  return StartInstallation(name, set);
}

int RunCommand(const std::string& name, const std::string& program_path,
               const unattended::ProgramLine& line) {
  switch (line.command) {
    case ProgramCommand::kUsageError:
      Err() << name << ": " << line.error << "\n(" << name << " --help lists the options)\n";
      return unattended::kStatusUsage;
    case ProgramCommand::kHelp:
      Out() << unattended::ProgramUsage(name);
      return unattended::kStatusOk;
    case ProgramCommand::kVersion:
      Out() << name << " (Dervanto) " << DERVANTO_VERSION << '\n';
      return unattended::kStatusOk;
    case ProgramCommand::kLicense:
      return PrintLicense(name, program_path);
    case ProgramCommand::kList:
      return line.json ? unattended::InspectJson(program_path, Out(), Err())
                       : unattended::Inspect(program_path, Out(), Err());
    case ProgramCommand::kCheck: {
      const int status = unattended::Verify(program_path, Err());
      if (status == 0 && !line.quiet) Out() << name << ": every check passed\n";
      return status;
    }
    case ProgramCommand::kExtract:
      return Extract(name, program_path, line);
    case ProgramCommand::kImages:
      return MakeImages(name, program_path, line);
    case ProgramCommand::kScreens:
      break;
  }
  return unattended::kStatusFailed;
}

}  // namespace

int RunCommandLine(const std::string& program_path, const std::vector<std::string>& args) {
  const unattended::ProgramLine line = unattended::ParseProgramLine(args);
  const std::string name = platform::ProgramName(program_path);
  for (const auto& [letter, path] : line.drives) {
    if (!platform::SetEnvironment(std::string("DERVANTO_DRIVE_") + letter, path)) {
      Err() << name << ": --drive " << letter << "=" << termcodec::ShownText(path)
            << ": cannot be set\n";
      return unattended::kStatusUsage;
    }
  }
  if (line.command == ProgramCommand::kScreens) return Main(program_path);
  unattended::SetMessageName(name, name + " --check");
  // The commands make temporary files (a copy of each payload): a termination is
  // recorded, the command ends its current step and removes what it made.
  platform::WatchTerminations();
  const int status = RunCommand(name, program_path, line);
  if (const int signal_number = platform::TerminationSignal(); signal_number != 0)
    return 128 + signal_number;
  // A payload's or the format command's own status (3 damaged, 12 write failed, ...) has
  // been told in its message; the program's statuses are the few that --help lists.
  switch (status) {
    case unattended::kStatusOk:
    case unattended::kStatusUsage:
    case unattended::kStatusFull:
      return status;
    default:
      return unattended::kStatusFailed;
  }
}

}  // namespace quenby
