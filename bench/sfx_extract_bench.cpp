// Extraction speed of a payload against the standard tools on the same tar.gz, measured
// in the same run, and the sizes of the programs a distribution carries.
//
//   incompressible: 5 files of random bytes, against bsdtar -xzf (target <= 1.10)
//   small files:    20,000 files of a few KB, against GNU tar -xzf (target <= 1.00)
//   compressible:   5 files of text-like words, against bsdtar -xzf (reported)
//
// Each payload is the stub, that very tar.gz and the trailer. Each tool extracts into a
// fresh directory five times; the best times are compared. Sizes: the stub, the runtime,
// the built demonstration set, and a minimal static tar.gz extractor over the same
// libraries; the stub against a 20 KB shell header (target <= 15, 300 KB) and the demo
// set against 2 MB (target <= 1).
// Usage: sfx_extract_bench [megabytes per large file] [small files]
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_payload.h"
#include "bench/bench_report.h"
#include "tests/support/bin_dir.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = testsupport::BinDir();
const std::string kStub = kBin + "/quenby-sfx";

// Runs the program with its output sent to /dev/null (its errors still show); its exit
// status, or -1.
int Run(const std::vector<std::string>& args) {
  return testsupport::RunProgram(
             args, {"/dev/null", testsupport::Sink::kDiscard, testsupport::Sink::kInherit})
      .status;
}

void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

std::string RandomBytes(std::mt19937_64& gen, std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = gen();
    std::memcpy(data.data() + i, &word, 8);
  }
  return data;
}

// Text-like content: words drawn from a small vocabulary, so gzip works as on real files.
std::string Words(std::mt19937_64& gen, std::size_t size) {
  static std::vector<std::string> words;
  if (words.empty()) {
    std::mt19937_64 vocabulary(7);
    for (int i = 0; i < 4096; ++i) {
      std::string w;
      const int n = 2 + static_cast<int>(vocabulary() % 9);
      for (int k = 0; k < n; ++k) w += static_cast<char>('a' + vocabulary() % 26);
      words.push_back(w);
    }
  }
  std::string data;
  data.reserve(size + 16);
  while (data.size() < size) {
    data += words[gen() % words.size()];
    data += (gen() % 12 == 0) ? '\n' : ' ';
  }
  data.resize(size);
  return data;
}

double BestOf5(const std::vector<std::string>& args, const fs::path& dest) {
  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    fs::remove_all(dest);
    fs::create_directories(dest);
    const auto start = std::chrono::steady_clock::now();
    const int status = Run(args);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (status != 0) {
      std::fprintf(stderr, "%s failed with status %d\n", args[0].c_str(), status);
      std::exit(1);
    }
    best = std::min(best, took.count());
  }
  return best;
}

// Packs `tree` with `packer` ("bsdtar" or "tar"), lays out the payload, and times the
// payload against `anchor` extracting the same archive: ours / theirs.
double Compare(const fs::path& work, const std::string& what, const fs::path& tree,
               const std::string& packer, const std::string& anchor) {
  const std::string tar_gz = (work / (what + ".tar.gz")).string();
  std::string stub, archive;
  if (Run({packer, "-czf", tar_gz, "-C", tree.string(), "."}) != 0 ||
      !bench::ReadAll(kStub, stub) || !bench::ReadAll(tar_gz, archive)) {
    std::fprintf(stderr, "cannot make the archive or read the stub %s\n", kStub.c_str());
    std::exit(1);
  }
  const std::string payload = (work / (what + ".EXE")).string();
  std::ofstream(payload, std::ios::binary) << testsupport::PayloadBytes(stub, archive);
  fs::permissions(payload, fs::perms(0755));
  fs::remove_all(tree);  // room for the extractions

  const fs::path dest = work / "dest";
  const double ours = BestOf5({payload, "-d", "-o", dest.string()}, dest);
  const double theirs = BestOf5({anchor, "-xzf", tar_gz, "-C", dest.string()}, dest);
  std::printf("%s: archive %.1f MB; quenby-sfx %.3f s, %s -xzf %.3f s\n", what.c_str(),
              archive.size() / 1e6, ours, anchor.c_str(), theirs);
  fs::remove_all(dest);
  fs::remove(payload);
  fs::remove(tar_gz);
  return ours / theirs;
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
  const int small_files = argc > 2 ? std::atoi(argv[2]) : 20000;
  char pattern[] = "/tmp/sfx-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  std::printf("cores: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
  bench::Targets targets;
  std::mt19937_64 gen(42);

  for (int i = 0; i < 5; ++i) {
    WriteFile(work / "random" / ("RANDOM" + std::to_string(i) + ".BIN"),
              RandomBytes(gen, megabytes << 20));
  }
  targets.Report("incompressible 5 large files vs bsdtar -xzf",
                 Compare(work, "incompressible", work / "random", "bsdtar", "bsdtar"),
                 bench::Better::kLower, 1.10);

  for (int i = 0; i < small_files; ++i) {
    WriteFile(
        work / "small" / ("DIR" + std::to_string(i % 100)) / ("FILE" + std::to_string(i) + ".TXT"),
        Words(gen, 512 + gen() % 4096));
  }
  targets.Report(std::to_string(small_files) + " small files vs GNU tar -xzf",
                 Compare(work, "small", work / "small", "tar", "tar"), bench::Better::kLower, 1.00);

  for (int i = 0; i < 5; ++i) {
    WriteFile(work / "words" / ("WORDS" + std::to_string(i) + ".TXT"), Words(gen, megabytes << 20));
  }
  const double compressible = Compare(work, "compressible", work / "words", "bsdtar", "bsdtar");
  std::printf("figure compressible 5 large files vs bsdtar -xzf: ratio %.3f (reported)\n",
              compressible);

  // Sizes: what every payload and every distribution carries, next to the anchor.
  const std::string distribution = (work / "dervdemo").string();
  const std::string pack_log = (work / "pack.log").string();
  if (Run({kBin + "/quenby-pack", std::string(DERVANTO_SOURCE_DIR) + "/examples/demo/demo.toml",
           "-o", distribution}) != 0) {
    std::fprintf(stderr, "cannot build the demonstration set\n");
  }
  const std::uintmax_t stub = SizeOf(kStub);
  const std::uintmax_t anchor = SizeOf(kBin + "/minimal_targz_extract");
  std::printf(
      "sizes: quenby-sfx %ju bytes, quenby %ju bytes, demo distribution %ju bytes, "
      "minimal static tar.gz extractor %ju bytes\n",
      stub, SizeOf(kBin + "/quenby"), SizeOf(distribution), anchor);
  if (anchor > 0) {
    std::printf("figure stub size vs minimal static tar.gz extractor: ratio %.3f (reported)\n",
                static_cast<double>(stub) / static_cast<double>(anchor));
  }
  // Every disk carries its own stub: against the shell header of a self-extracting archive
  // (about 20 KB), and what that costs a set of 15 disks.
  constexpr double kShellHeader = 20 * 1024;
  constexpr int kDisks = 15;
  targets.Report("stub size vs 20 KB shell header", static_cast<double>(stub) / kShellHeader,
                 bench::Better::kLower, 15.0);
  std::printf("figure 15-disk set: %.2f MB of stubs, %.2f MB over shell headers (reported)\n",
              kDisks * static_cast<double>(stub) / 1e6,
              kDisks * (static_cast<double>(stub) - kShellHeader) / 1e6);
  targets.Report("demo distribution vs 2 MB", static_cast<double>(SizeOf(distribution)) / (2 << 20),
                 bench::Better::kLower, 1.0);

  std::error_code ec;
  fs::remove_all(work, ec);
  return targets.Status();
}
