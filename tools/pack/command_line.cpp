/*
 * Turns the arguments into one CommandLine value, and holds the help text and option table of each
 * command. The first argument selects a row of the table, with the build as the fallback. The
 * option reader then works from that row and fills the fields, and the operands and the
 * combinations of options are checked last. Nothing is printed and the process does not exit here:
 * a mistake comes back as a CommandLine with kUsageError, the topic and a message, so the caller
 * decides what to show. A new option needs its row entry, a case in the switch and a line in the
 * usage text, and a LongOnly value too when it has no letter.
 */
#include "tools/pack/command_line.h"

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/command_options.h"
#include "tools/pack/near_names.h"
#include "unattended/option_parsing.h"

namespace pack {

namespace {

// Codes of the options that have no short letter. They start at 256, above any character code,
// because ParseCommandLine switches on one int that holds either such a code or a letter such as
// 'o'.
enum LongOnly {
  kRuntime = 256,
  kArch,
  kTarget,
  kStub,
  kJson,
  kDisk,
  kSystemFiles,
  kFormat,
  kVersionOption,
  kPng
};

// Also the fallback of UsageText for a topic that it does not know.
const char kBuildUsage[] =
    "Usage: quenby-pack DESCRIPTION.toml -o OUTPUT [--target SYSTEM] [--arch ARCH]\n"
    "       quenby-pack init DIR -o DESCRIPTION.toml\n"
    "       quenby-pack inspect [--json] FILE\n"
    "       quenby-pack verify FILE\n"
    "       quenby-pack extract FILE -o DIR [--disk N]\n"
    "       quenby-pack images FILE -o DIR [--system-files SYSDIR]\n"
    "       quenby-pack preview FILE -o DIR [--png]\n"
    "\n"
    "Builds OUTPUT: a copy of the quenby runtime followed by the data file that the\n"
    "description defines, one payload per disk (a [[Disk]] with Files is packed with the\n"
    "quenby-sfx stub; one with Payload carries that program as it is; the disks with\n"
    "neither share the description's Tree, spread over them in the tree's order, and the\n"
    "plan is a note on standard error).\n"
    "\n"
    "  -o, --output OUTPUT  the program to write (replaced only once it is complete)\n"
    "      --runtime PATH   the runtime to copy (default: quenby beside quenby-pack)\n"
    "      --stub PATH      the payload stub (default: quenby-sfx beside quenby-pack)\n"
    "      --arch ARCH      the machine the distribution runs on, x86_64 or aarch64:\n"
    "                       its runtime and stub from ARCH/ beside quenby-pack or from\n"
    "                       ../lib/dervanto/ARCH/ (default: the machine quenby-pack runs on)\n"
    "      --target SYSTEM  the system the distribution runs on, linux or windows: for\n"
    "                       windows (x86_64 only) quenby.exe and quenby-sfx.exe from\n"
    "                       windows/ beside quenby-pack or from ../lib/dervanto/windows/,\n"
    "                       and OUTPUT is an .EXE (default: linux)\n"
    "  -q, --quiet          no notes or progress on standard error, only errors\n"
    "  -h, --help           show this text (quenby-pack COMMAND --help for a command)\n"
    "      --version        show the version\n"
    "\n"
    "Every command writes its data on standard output and its notes, progress and errors\n"
    "on standard error; \"--\" ends the options.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

// This is the one command whose output may be "-"; ParseCommandLine refuses it for the others, so
// the sentence about standard output belongs in this text only.
const char kInitUsage[] =
    "Usage: quenby-pack init DIR -o DESCRIPTION.toml\n"
    "\n"
    "Writes a description that spreads the tree DIR over as many diskettes as it fills,\n"
    "with a [[Disk]] table for each and starting values marked PLACEHOLDER for the texts\n"
    "(names from the folder's name): edit them, then build. An existing DESCRIPTION.toml\n"
    "is never replaced; \"-o -\" writes the description on standard output.\n"
    "\n"
    "  -o, --output DESCRIPTION.toml  the description to write\n"
    "  -q, --quiet                    no plan on standard error\n";

const char kInspectUsage[] =
    "Usage: quenby-pack inspect [--json] FILE\n"
    "\n"
    "Prints the header, the disk records and each payload's files of a built program and\n"
    "checks the data file; exit 0 when everything checks, 1 otherwise.\n"
    "\n"
    "      --json  one JSON document instead of text (see docs/description.md)\n";

const char kVerifyUsage[] =
    "Usage: quenby-pack verify FILE\n"
    "\n"
    "Makes every check of inspect, each payload's archive CRC-32 included. Silent and exit 0\n"
    "when everything checks; exit 1 with the problems on standard error otherwise.\n";

// Without --disk the field CommandLine::disk stays 0, which stands for all disks.
const char kExtractUsage[] =
    "Usage: quenby-pack extract FILE -o DIR [--disk N]\n"
    "\n"
    "Runs every disk's payload into DIR as the hard disk copy does, each disk into\n"
    "DIR/DstSubDir, with a progress line per disk on standard error. DIR is made when its\n"
    "parent exists. Exit 0 when every disk was extracted, else the payload's status.\n"
    "\n"
    "  -o, --output DIR  the directory that receives the software\n"
    "      --disk N      extract disk N only\n"
    "  -q, --quiet       no progress lines\n";

const char kImagesUsage[] =
    "Usage: quenby-pack images FILE -o DIR [--system-files SYSDIR]\n"
    "\n"
    "Makes one formatted 1.44 Mb diskette image per disk, DIR/disk1.img to DIR/diskN.img,\n"
    "as the master diskettes are made: labelled with the disk's Label, bootable when the\n"
    "disk is Bootable, holding the disk's files.\n"
    "\n"
    "  -o, --output DIR             the directory that receives the images\n"
    "      --system-files SYSDIR    the system files of bootable disks (default:\n"
    "                               DERVANTO_SYSTEM_FILES)\n"
    "      --format PATH            the format command (default: FORMAT.COM beside\n"
    "                               quenby-pack)\n"
    "  -q, --quiet                  no progress lines\n";

const char kPreviewUsage[] =
    "Usage: quenby-pack preview FILE -o DIR [--png]\n"
    "\n"
    "Draws every screen a recipient meets on the main paths of FILE (a built program or\n"
    "a description) with the program's own screens and scripted keys: the notice, each\n"
    "licence page and the acceptance field, the menu, the floppy drive screen and each\n"
    "disk's label window, the hard disk path dialog with the default path, the\n"
    "installation question, the readme messages, the exit question and the closing\n"
    "line. Writes DIR/NN-name.svg per screen (80 x 25 cells of 10 x 20 pixels, the PC's\n"
    "16 colours, code page 437 glyphs, blinking text animated) and DIR/index.html that\n"
    "shows them in order; the same FILE always gives the same files. DIR is made when\n"
    "its parent exists.\n"
    "\n"
    "  -o, --output DIR  the directory that receives the pictures\n"
    "      --png         also DIR/NN-name.png, drawn by rsvg-convert or a headless\n"
    "                    chromium found in PATH (exit 1 when there is none)\n"
    "  -q, --quiet       no note of what was written\n";

// One row of the table that drives the parser: how a command is recognised and which options the
// option reader accepts for it.
struct CommandSyntax {
  // What the first argument must equal exactly; the build has "" because it is chosen by the
  // absence of a command.
  const char* name;
  Command command;
  // Letters in the getopt manner: a colon after a letter means that it takes a value, so "hqo:" is
  // -h, -q and -o VALUE.
  const char* short_options;
  // Name, whether a value follows, and the code that the option reader returns. A long option with
  // a short twin returns the twin's letter, so both spellings reach the same case of the switch.
  std::vector<platform::LongOption> long_options;
  std::size_t positionals;
  // Makes a missing -o a usage error, tested only after the operands have been checked.
  bool needs_output;
};

// The build has to stay the first row, since ParseCommandLine starts from element 0 and keeps it
// when no command matches. The table is static because the parser holds a pointer to a row while
// it works.
const std::vector<CommandSyntax>& Syntaxes() {
  static const std::vector<CommandSyntax> syntaxes = {
      {"",
       Command::kBuild,
       "hqo:",
       {{"output", true, 'o'},
        {"runtime", true, kRuntime},
        {"stub", true, kStub},
        {"arch", true, kArch},
        {"target", true, kTarget},
        {"help", false, 'h'},
        {"quiet", false, 'q'},
        {"version", false, kVersionOption}},
       1,
       true},
      {"init",
       Command::kInit,
       "hqo:",
       {{"output", true, 'o'}, {"help", false, 'h'}, {"quiet", false, 'q'}},
       1,
       true},
      {"inspect",
       Command::kInspect,
       "hq",
       {{"json", false, kJson}, {"help", false, 'h'}, {"quiet", false, 'q'}},
       1,
       false},
      {"verify", Command::kVerify, "hq", {{"help", false, 'h'}, {"quiet", false, 'q'}}, 1, false},
      {"extract",
       Command::kExtract,
       "hqo:",
       {{"output", true, 'o'}, {"disk", true, kDisk}, {"help", false, 'h'}, {"quiet", false, 'q'}},
       1,
       true},
      {"images",
       Command::kImages,
       "hqo:",
       {{"output", true, 'o'},
        {"system-files", true, kSystemFiles},
        {"format", true, kFormat},
        {"help", false, 'h'},
        {"quiet", false, 'q'}},
       1,
       true},
      {"preview",
       Command::kPreview,
       "hqo:",
       {{"output", true, 'o'}, {"png", false, kPng}, {"help", false, 'h'}, {"quiet", false, 'q'}},
       1,
       true},
  };
  // A reference to the one static table, so pointers to its rows stay valid after the call.
  return syntaxes;
}

// Fills only the command, the topic and the message. Whatever was parsed before the mistake is
// dropped, so a caller cannot act on half a command line.
CommandLine UsageError(std::string topic, std::string error) {
  CommandLine line;
  line.command = Command::kUsageError;
  line.topic = std::move(topic);
  line.error = std::move(error);
  return line;
}

// The commands, for "did you mean" and the list in messages.
constexpr std::string_view kCommandNames[] = {"init",    "inspect", "verify",
                                              "extract", "images",  "preview"};

// True for a directory as well, since only existence is asked. The error_code form keeps a path
// that cannot be examined from throwing; it then counts as absent.
bool IsFile(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(name, ec);
}

// A first argument that is no file and one slip away from a command was meant as that
// command: "quenby-pack inpsect X" should not read as a build of two descriptions.
std::string MisspeltCommand(const std::vector<std::string>& args) {
  // The order matters: the emptiness tests come before args[0][0] is read. An existing file wins
  // over a similar command name, so a description that happens to be called "inspec" can still be
  // built.
  if (args.empty() || args[0].empty() || args[0][0] == '-' || IsFile(args[0])) return "";
  // An exact command name does not get here, because ParseCommandLine calls this only when no row
  // matched.
  const std::string near = NearestName(args[0], kCommandNames);
  if (near.empty()) return "";
  return "unknown command \"" + args[0] + "\"; did you mean \"" + near + "\"?";
}

// "; did you mean --output?" for a misspelt long option of the command, else "".
std::string NearestOption(const std::string& shown, const CommandSyntax& syntax) {
  // rfind with position 0 is a prefix test. A short option such as -x has too little to compare,
  // so it gets no suggestion.
  if (shown.rfind("--", 0) != 0) return "";
  std::vector<std::string_view> names;
  // Only the options of the chosen command are candidates: --jsn is answered with --json under
  // inspect, but not under verify, which has no such option.
  for (const platform::LongOption& o : syntax.long_options) names.push_back(o.name);
  // The two dashes are cut off because the names in the table are stored without them.
  const std::string near = NearestName(std::string_view(shown).substr(2), names);
  return near.empty() ? "" : "; did you mean --" + near + "?";
}

// Joins the names with commas for the message about a word that is neither a command nor a file.
std::string CommandList() {
  std::string list;
  for (const std::string_view name : kCommandNames)
    list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

}  // namespace

// Takes the same topic strings that ParseCommandLine stores, so the topic of a help request or a
// usage error can be passed on unchanged.
std::string UsageText(const std::string& topic) {
  if (topic == "init") return kInitUsage;
  if (topic == "inspect") return kInspectUsage;
  if (topic == "verify") return kVerifyUsage;
  if (topic == "extract") return kExtractUsage;
  if (topic == "images") return kImagesUsage;
  if (topic == "preview") return kPreviewUsage;
  return kBuildUsage;
}

// Works in a fixed order: choose the row, read the options, take the operand, then check what
// depends on several of them. The first mistake found ends the parse, so one message is reported
// per run.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  const CommandSyntax* syntax = &Syntaxes()[0];
  // The index of the first argument after the command: 0 for the build, 1 for a named command.
  // Further down it also serves as the flag that tells the two apart in the messages.
  std::size_t first = 0;
  if (!args.empty()) {
    for (const CommandSyntax& s : Syntaxes()) {
      // The test of *s.name passes over the build's empty name; otherwise an empty first argument
      // would count as a command and be swallowed.
      if (*s.name && args[0] == s.name) {
        syntax = &s;
        first = 1;
      }
    }
  }
  // Has to come before the options are read: "inpsect --json X" would otherwise be parsed as a
  // build and complain about --json instead of the misspelt word.
  if (first == 0) {
    if (std::string error = MisspeltCommand(args); !error.empty()) return UsageError("", error);
  }
  const std::string topic = syntax->name;
  // Gets only what follows the command, together with the options of that command, so an option of
  // another command is reported as unknown.
  platform::CommandOptions arguments(
      std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(first), args.end()),
      syntax->short_options, syntax->long_options);
  CommandLine line;
  line.command = syntax->command;
  line.topic = topic;
  // Options are read up to kOptionsEnd; the operands are collected by the reader and looked at
  // afterwards, when all options are known.
  for (;;) {
    const int c = arguments.Next();
    if (c == platform::kOptionsEnd) break;
    const std::string& value = arguments.Value();
    switch (c) {
      case 'h':
        // Returns at once, so "init --help" works without DIR or -o. A mistake in front of --help
        // is still reported, because the options are taken in order.
        line.command = Command::kHelp;
        return line;
      case kVersionOption:
        line.command = Command::kVersion;
        return line;
      case 'o':
        line.output = value;
        break;
      case 'q':
        line.quiet = true;
        break;
      case kRuntime:
        line.runtime = value;
        break;
      case kStub:
        line.stub = value;
        break;
      case kArch:
        // Compared exactly, with no other spellings. An absent option leaves the field empty,
        // which lets the check of --target below tell "not given" from a machine named on purpose.
        if (value != "x86_64" && value != "aarch64")
          return UsageError(topic, "--arch takes x86_64 or aarch64, not \"" + value + "\"");
        line.arch = value;
        break;
      case kTarget:
        if (value != "linux" && value != "windows")
          return UsageError(topic, "--target takes linux or windows, not \"" + value + "\"");
        line.target = value;
        break;
      case kJson:
        line.json = true;
        break;
      case kPng:
        line.png = true;
        break;
      case kSystemFiles:
        line.system_files = value;
        break;
      case kFormat:
        line.format = value;
        break;
      case kDisk:
        // The parser of the number writes the message itself; the value goes straight into
        // line.disk.
        if (std::string error; !unattended::ParseDiskNumber(value, line.disk, error))
          return UsageError(topic, error);
        break;
      // The option is known but the arguments ended before its value.
      case platform::kMissingValue:
        return UsageError(topic, arguments.Shown() + " needs a value");
      default: {
        const std::string shown = arguments.Shown();
        return UsageError(topic, "unknown option " + shown + NearestOption(shown, *syntax));
      }
    }
  }
  // Exactly one operand is accepted. The checks run when a second one arrives, and they judge the
  // first, which is by then in line.input; the most telling message is tried first. For "-q
  // inspect FILE" the first argument is an option, so the build was chosen and "inspect" became
  // its input: the answer is that the command comes first.
  for (const std::string& operand : arguments.Operands()) {
    // Two operands of a build: a first one that is no file and no file name either (no
    // extension, no directory) was meant as a command.
    if (!line.input.empty() && !first && !IsFile(line.input) &&
        std::find(std::begin(kCommandNames), std::end(kCommandNames), line.input) !=
            std::end(kCommandNames))
      return UsageError(topic, "the command comes first, its options after it: quenby-pack " +
                                   line.input + " [OPTIONS] FILE");
    // A bare word such as "pack" in "pack a.toml" was probably meant as a command, while "my.toml"
    // or "dir/x" looks like a file name and goes on to the plain message about too many operands.
    if (!line.input.empty() && !first && !IsFile(line.input) &&
        line.input.find_first_of("./") == std::string::npos)
      return UsageError(topic, "\"" + line.input + "\" is neither a command (" + CommandList() +
                                   ") nor a description file");
    // What is left is a real surplus: the message names the extra operand, not the one already
    // kept.
    if (!line.input.empty())
      return UsageError(topic, "one " + std::string(first ? "FILE" : "description") + " only; \"" +
                                   operand + "\" is one too many");
    // Whether the file exists is not checked here; a single missing description is left to the
    // code that opens it.
    line.input = operand;
  }
  // The Windows programs are built for x86-64 alone.
  if (line.target == "windows" && !line.arch.empty() && line.arch != "x86_64")
    return UsageError(topic, "--target windows runs on x86_64 only, not --arch " + line.arch);
  // Reached with no operand at all, or with an empty one. A named command puts its name in front
  // and asks for DIR or FILE; the build asks for its description.
  if (line.input.empty())
    return UsageError(
        topic, first ? topic + ": no " +
                           std::string(line.command == Command::kInit ? "DIR" : "FILE") + " given"
                     : "no description given");
  // Every output but a description is a program or a directory written in place: none
  // can be a stream.
  if (line.output == "-" && line.command != Command::kInit)
    return UsageError(topic, "-o -: " +
                                 std::string(first ? "the output is a directory"
                                                   : "the output is a program file") +
                                 ", not standard output");
  // "-" is not empty, so init with "-o -" passes. The refusal of "-" for the other commands has
  // already been made above.
  if (syntax->needs_output && line.output.empty())
    return UsageError(topic, line.command == Command::kInit
                                 ? "init: no description given (-o DESCRIPTION.toml)"
                             : first ? topic + ": no output directory given (-o DIR)"
                                     : "no output given (-o OUTPUT)");
  // Here the input is set, the output is set where the command needs one, and fields of options
  // that were not given still hold their defaults.
  return line;
}

}  // namespace pack
