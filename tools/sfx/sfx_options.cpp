// Command-line parsing for the payload stub.
#include "tools/sfx/sfx_options.h"

namespace sfx {

bool ParseSfxOptions(const std::vector<std::string>& args, SfxOptions& options,
                     std::string& error) {
  options = SfxOptions{};
  bool options_ended = false;
  int destinations = 0;
  for (const std::string& arg : args) {
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && (arg == "--help" || arg == "-h" || arg == "-?")) {
      options.help = true;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      for (std::size_t i = 1; i < arg.size(); ++i) {
        switch (arg[i]) {
          case 'd':
            options.restore_directories = true;
            break;
          case 'o':
            options.overwrite = true;
            break;
          case 'l':
            options.list = true;
            break;
          default:
            error = "unknown option " + arg;
            return false;
        }
      }
    } else {
      if (arg.empty()) {
        error = "the destination is empty";
        return false;
      }
      options.destination = arg;
      ++destinations;
    }
  }
  if (options.help) return true;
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
  return true;
}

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
         "  -d      restore the directories stored in the archive (without -d every\n"
         "          file goes straight into DEST)\n"
         "  -o      overwrite existing files without asking; without -o an existing\n"
         "          file is kept and skipped with a note on standard error (there is\n"
         "          never an interactive question)\n"
         "  -l      list the contents and extract nothing\n"
         "  --help  show this text\n"
         "\n"
         "Exit status:\n"
         "   0  success\n"
         "   3  the archive is damaged (CRC mismatch or bad data)\n"
         "   9  no archive found behind the program\n"
         "  10  bad options or destination\n"
         "  11  an entry was refused (it would leave DEST, or is a link or device)\n"
         "  12  a file could not be written\n"
         "  50  the destination is full (the partial file is removed)\n"
         "  51  the archive ends early\n";
}

}  // namespace sfx
