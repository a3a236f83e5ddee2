/*
 * Turns the program's arguments into one ProgramLine and builds the help text; it prints nothing
 * and runs nothing itself. ParseProgramLine reads the options in a single loop, where those that
 * choose an action pass through one gate and the others only set fields. What may go together is
 * checked after the loop, when the whole line is known and the order of the options no longer
 * matters. An error leaves through UsageError as a new ProgramLine with just the command and the
 * message, so nothing parsed before it reaches the caller.
 */
#include "unattended/program_line.h"

#include "platform/command_options.h"
#include "unattended/option_parsing.h"

namespace unattended {

namespace {

// The two short options are their own letters, so "-q" and "--quiet" share one case. Options with
// a long form only start at 256, above any single-byte character, so none can be mistaken for a
// letter; the rest count up from there, kListOption being 257 and kDriveOption 268.
enum Option {
  kHelpOption = 'h',
  kQuietOption = 'q',
  kVersionOption = 256,
  kListOption,
  kJsonOption,
  kCheckOption,
  kLicenseOption,
  kExtractOption,
  kAcceptOption,
  kDiskOption,
  kOverwriteOption,
  kInstallOption,
  kImagesOption,
  kSystemFilesOption,
  kDriveOption,
};

// The flag tells whether the option takes a value. A new option needs an entry here, a number in
// Option and a case in ParseProgramLine; without the case it would end in the default there and be
// reported as unknown.
const std::vector<platform::LongOption> kOptions = {
    {"help", false, kHelpOption},
    {"version", false, kVersionOption},
    {"list", false, kListOption},
    {"json", false, kJsonOption},
    {"check", false, kCheckOption},
    {"license", false, kLicenseOption},
    {"extract", true, kExtractOption},
    {"accept", false, kAcceptOption},
    {"disk", true, kDiskOption},
    {"overwrite", false, kOverwriteOption},
    {"install", false, kInstallOption},
    {"images", true, kImagesOption},
    {"system-files", true, kSystemFilesOption},
    {"drive", true, kDriveOption},
    {"quiet", false, kQuietOption},
};

ProgramLine UsageError(std::string error) {
  ProgramLine line;
  line.command = ProgramCommand::kUsageError;
  line.error = std::move(error);
  return line;
}

// --drive X=PATH: a drive letter, "=", and a path that is not empty.
bool ParseDrive(const std::string& value, std::pair<char, std::string>& drive) {
  // "A=x", with 3 characters, is the shortest value accepted; "A=" has 2 and is refused. Later
  // equals signs belong to the path, so "a=x=y" gives the letter A and the path "x=y".
  if (value.size() < 3 || value[1] != '=') return false;
  char letter = value[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  drive = {letter, value.substr(2)};
  return true;
}

// Called for the action that was chosen first when a second one conflicts with it. kScreens has no
// option of its own and falls to the empty string.
const char* OptionName(ProgramCommand command) {
  switch (command) {
    case ProgramCommand::kHelp:
      return "--help";
    case ProgramCommand::kVersion:
      return "--version";
    case ProgramCommand::kList:
      return "--list";
    case ProgramCommand::kCheck:
      return "--check";
    case ProgramCommand::kLicense:
      return "--license";
    case ProgramCommand::kExtract:
      return "--extract";
    case ProgramCommand::kImages:
      return "--images";
    default:
      return "";
  }
}

}  // namespace

ProgramLine ParseProgramLine(const std::vector<std::string>& args) {
  platform::CommandOptions arguments(args, "hq", kOptions);
  ProgramLine line;
  // Here kScreens also means that no action has been given yet, which the gate below and the
  // checks after the loop rely on.
  line.command = ProgramCommand::kScreens;
  bool help = false;
  // Options that belong to one action, and the first of them given, for the message.
  std::string extract_only, images_only, list_only;
  // The first action is stored and the same one again is let through, while a different one is
  // refused and leaves line.command as it was. So "--extract a --extract b" passes, and the
  // directory is b.
  auto action = [&](ProgramCommand command) -> bool {
    if (line.command != ProgramCommand::kScreens && line.command != command) return false;
    line.command = command;
    return true;
  };
  for (;;) {
    const int c = arguments.Next();
    if (c == platform::kOptionsEnd) break;
    const std::string& value = arguments.Value();
    const ProgramCommand before = line.command;
    bool one_action = true;
    switch (c) {
      case kHelpOption:
        help = true;
        break;
      case kQuietOption:
        line.quiet = true;
        break;
      case kVersionOption:
        one_action = action(ProgramCommand::kVersion);
        break;
      case kListOption:
        one_action = action(ProgramCommand::kList);
        break;
      case kCheckOption:
        one_action = action(ProgramCommand::kCheck);
        break;
      case kLicenseOption:
        one_action = action(ProgramCommand::kLicense);
        break;
      case kExtractOption:
      case kImagesOption:
        one_action =
            action(c == kExtractOption ? ProgramCommand::kExtract : ProgramCommand::kImages);
        // Tested ahead of one_action, so an empty directory is what gets reported even if the
        // action conflicts as well.
        if (value.empty()) return UsageError(arguments.Shown() + " needs a directory");
        line.directory = value;
        break;
      case kJsonOption:
        line.json = true;
        if (list_only.empty()) list_only = "--json";
        break;
      // These three are only recorded: an --extract without --accept parses without an error, and
      // line.accept stays false for the caller to act on.
      case kAcceptOption:
      case kOverwriteOption:
      case kInstallOption:
        (c == kAcceptOption      ? line.accept
         : c == kOverwriteOption ? line.overwrite
                                 : line.install) = true;
        if (extract_only.empty()) extract_only = arguments.Shown();
        break;
      case kDiskOption:
        if (std::string error; !ParseDiskNumber(value, line.disk, error)) return UsageError(error);
        if (extract_only.empty()) extract_only = "--disk";
        break;
      case kSystemFilesOption:
        line.system_files = value;
        if (images_only.empty()) images_only = "--system-files";
        break;
      case kDriveOption: {
        std::pair<char, std::string> drive;
        if (!ParseDrive(value, drive))
          return UsageError(
              "--drive needs a drive letter and a path, as in --drive A=disk.img, not \"" + value +
              "\"");
        // Repeated drives are all kept in the order given, even two for the same letter.
        line.drives.push_back(std::move(drive));
        break;
      }
      case platform::kMissingValue:
        return UsageError(arguments.Shown() + " needs a value");
      default:
        return UsageError("unknown option " + arguments.Shown());
    }
    if (!one_action)
      return UsageError(std::string(OptionName(before)) + " and " + arguments.Shown() +
                        " cannot be given together");
  }
  // Help wins over an operand or a mismatched option, because the checks below are skipped. It
  // does not win over errors found in the loop: an unknown option or two different actions have
  // already returned, whether they stood before or after --help.
  if (help) {
    line.command = ProgramCommand::kHelp;
    return line;
  }
  if (const auto operands = arguments.Operands(); !operands.empty())
    return UsageError("\"" + operands.front() + "\": the program takes options only");
  // The groups are tested in a fixed order, not in the order given: "--json --disk 2" is told that
  // --disk goes with --extract, although --json came first.
  if (!extract_only.empty() && line.command != ProgramCommand::kExtract)
    return UsageError(extract_only + " goes with --extract DIR");
  if (!images_only.empty() && line.command != ProgramCommand::kImages)
    return UsageError(images_only + " goes with --images DIR");
  if (!list_only.empty() && line.command != ProgramCommand::kList)
    return UsageError(list_only + " goes with --list");
  // --drive chooses no action, so "--quiet --drive A=disk.img" is refused here too.
  if (line.quiet && line.command == ProgramCommand::kScreens)
    return UsageError("--quiet goes with an option that works without the screens");
  return line;
}

// In the first three entries the name starts at column 8 and is followed by exactly 18 characters
// before the description, so these line up for a name of any length. Keep that count when changing
// them.
std::string ProgramUsage(const std::string& name) {
  const std::string usage =
      "Usage: " + name +
      "                  the program's screens, in a terminal\n"
      "       " +
      name +
      " --drive X=PATH   the screens, with that drive table\n"
      "       " +
      name +
      " OPTION...        without screens or a terminal:\n"
      "\n"
      "  --list [--json]           the set and every disk: its files and sizes\n"
      "  --check                   every payload's trailer and CRC-32; names a damaged disk\n"
      "  --license                 the licence agreement, on standard output\n"
      "  --extract DIR --accept    every disk into DIR as the hard disk copy places it\n"
      "                            (each into its sub-directory); --accept says that you\n"
      "                            accept the licence (read it with --license)\n"
      "      --disk N              disk N only\n"
      "      --overwrite           write into a DIR that is not empty\n"
      "      --install             then start the installation program, as the hard disk\n"
      "                            copy's Yes does (in the current directory, no arguments)\n"
      "  --images DIR              one 1.44 Mb diskette image per disk, DIR/disk1.img ...\n"
      "      --system-files SYSDIR the system files of bootable disks (default:\n"
      "                            DERVANTO_SYSTEM_FILES)\n"
      "  --drive X=PATH            the same as DERVANTO_DRIVE_X=PATH (may be repeated)\n"
      "  -q, --quiet               no progress on standard error, only errors\n"
      "  -h, --help                show this text\n"
      "      --version             show the version\n"
      "\n"
      "Exit status: 0 success, 1 failure, 2 usage error or licence not accepted,\n"
      "50 destination full.\n"
      "\n"
      "The recipient's guide, recipient.md (docs/ in Dervanto's sources, share/doc/dervanto\n"
      "where Dervanto is installed), tells what C: and A: are, how to set them, floppy\n"
      "drives, image files and folders as slots, and this command line.\n";
  return usage;
}

}  // namespace unattended
