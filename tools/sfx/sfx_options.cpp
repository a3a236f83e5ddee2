// Command-line parsing for the payload stub.
#include "tools/sfx/sfx_options.h"

#include "platform/command_options.h"

namespace sfx {

// Takes the options first, in any order, then judges the operands against them. After a false
// return `options` may be partly filled and is not to be used.
bool ParseSfxOptions(const std::vector<std::string>& args, SfxOptions& options,
                     std::string& error) {
  // Clears what an earlier parse may have left, as the loop below only ever switches flags on.
  options = SfxOptions{};
  // Options may come before or after DEST, as with the usual Linux tools.
  platform::CommandOptions reader(args, "dolh",
                                  {{"directories", false, 'd'},
                                   {"overwrite", false, 'o'},
                                   {"list", false, 'l'},
                                   {"help", false, 'h'},
                                   {"version", false, 'V'}});
  for (int c; (c = reader.Next()) != platform::kOptionsEnd;) {
    switch (c) {
      case 'd':
        options.restore_directories = true;
        break;
      case 'o':
        options.overwrite = true;
        break;
      case 'l':
        options.list = true;
        break;
      case 'h':
        options.help = true;
        break;
      // 'V' is only the value by which --version arrives: it is not among the short letters
      // "dolh".
      case 'V':
        options.version = true;
        break;
      // The first unknown option ends the parsing, so a --help after it is not reached.
      default:
        error = "unknown option " + reader.Shown();
        return false;
    }
  }
  // Returns before the operands are counted, so --help works with no DEST or with several;
  // `destination` then stays empty.
  if (options.help || options.version) return true;
  const std::vector<std::string> operands = reader.Operands();
  const std::size_t destinations = operands.size();
  if (destinations > 1) {
    error = "more than one destination given";
    return false;
  }
  if (options.list && destinations == 1) {
    error = "-l lists the contents and takes no destination";
    return false;
  }
  if (!options.list && destinations == 0) {
    error = "no destination given";
    return false;
  }
  if (destinations == 1) {
    options.destination = operands.front();
    // An empty argument ("") still counts as one operand and passes the tests above. It must stop
    // here, because ResolveDestination in sfx_main.cpp looks at the first character without
    // checking that there is one.
    if (options.destination.empty()) {
      error = "the destination is empty";
      return false;
    }
  }
  return true;
}

// Only builds the text; the caller chooses the stream: main prints it on standard output for
// --help and on standard error after a bad command line. The options listed here repeat the table
// in ParseSfxOptions by hand, so a new option has to be added in both places, and a changed exit
// status has to be corrected here too.
std::string SfxUsage(const std::string& program) {
  return "Usage: " + program +
         " [-d] [-o] DEST\n"
         "       " +
         program +
         " -l\n"
         "Extracts the files this program carries into DEST.\n"
         "\n"
         "DEST is a DOS path on a mapped drive (C:\\SOFT, A:\\) or a host path starting\n"
         "with /. Missing directories of DEST are created.\n"
         "\n"
         "Options:\n"
         "  -d, --directories  restore the directories stored in the archive (without\n"
         "                     -d every file goes straight into DEST)\n"
         "  -o, --overwrite    overwrite existing files without asking; without -o an\n"
         "                     existing file is kept and skipped with a note on standard\n"
         "                     error (there is never an interactive question)\n"
         "  -l, --list         list the contents and extract nothing\n"
         "  -h, --help         show this text\n"
         "      --version      show the version\n"
         "  --                 end of the options (for a DEST that starts with -)\n"
         "\n"
         "Exit status:\n"
         "   0  success\n"
         "   3  the archive is damaged (CRC mismatch or bad data)\n"
         "   9  no archive found behind the program\n"
         "  10  bad options or destination\n"
         "  11  an entry was refused (it would leave DEST, is a link or device, its name\n"
         "      holds control characters, or on Windows a folder there cannot hold it)\n"
         "  12  a file could not be written\n"
         "  50  the destination is full (the partial file is removed)\n"
         "  51  the archive ends early\n"
         "  128+N  ended by signal N (INT, QUIT, TERM, HUP, PIPE, ALRM, USR1, USR2, XCPU,\n"
         "         XFSZ, VTALRM or PROF); the file being written is removed, the files\n"
         "         finished before it stay\n";
}

}  // namespace sfx
