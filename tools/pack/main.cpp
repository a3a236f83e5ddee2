// quenby-pack: builds a distribution program from its description, or inspects one.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "tools/pack/builder.h"
#include "tools/pack/examine.h"

namespace {

constexpr int kUsageError = 2;

const char kUsage[] =
    "Usage: quenby-pack DESCRIPTION.toml -o OUTPUT [--runtime PATH] [--stub PATH]\n"
    "       quenby-pack inspect FILE\n"
    "\n"
    "Builds OUTPUT: a copy of the quenby runtime followed by the data file that the\n"
    "description defines, one payload per disk (a [[Disk]] with Files is packed with the\n"
    "quenby-sfx stub; one with Payload carries that program as it is).\n"
    "\n"
    "  -o OUTPUT        the program to write (replaced only once it is complete)\n"
    "  --runtime PATH   the runtime to copy (default: quenby beside quenby-pack)\n"
    "  --stub PATH      the payload stub (default: quenby-sfx beside quenby-pack)\n"
    "  inspect FILE     print the header and disk records of a built program and check\n"
    "                   the data file; exit 0 when everything checks, 1 otherwise\n"
    "  -h, --help       show this text\n";

int Usage(const std::string& message) {
  std::cerr << "quenby-pack: " << message << "\n\n" << kUsage;
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::string_view a : args) {
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (args.empty()) return Usage("no description given");

  if (args[0] == "inspect") {
    if (args.size() != 2) return Usage("inspect takes one FILE");
    return pack::Inspect(std::string(args[1]), std::cout, std::cerr);
  }

  const std::filesystem::path own_dir = std::filesystem::path(platform::ProgramPath()).parent_path();
  pack::BuildOptions options;
  options.runtime = (own_dir / "quenby").string();
  options.stub = (own_dir / "quenby-sfx").string();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = std::string(args[++i]);
      return true;
    };
    if (a == "-o" || a == "--output") {
      if (!value(options.output)) return Usage("-o needs a file name");
    } else if (a == "--runtime") {
      if (!value(options.runtime)) return Usage("--runtime needs a path");
    } else if (a == "--stub") {
      if (!value(options.stub)) return Usage("--stub needs a path");
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + std::string(a));
    } else if (options.description.empty()) {
      options.description = std::string(a);
    } else {
      return Usage("more than one description given");
    }
  }
  if (options.description.empty()) return Usage("no description given");
  if (options.output.empty()) return Usage("no output given (-o OUTPUT)");

  std::string error;
  if (!pack::BuildProgram(options, error)) {
    std::cerr << "quenby-pack: " << error << '\n';
    return 1;
  }
  std::cout << "quenby-pack: wrote " << options.output << '\n';
  return 0;
}
