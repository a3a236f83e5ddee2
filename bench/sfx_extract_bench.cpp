// Extraction speed of a payload against bsdtar -xzf of the same tar.gz, and the size of
// the stub against its target.
//
// A tree of about 200 MB in files of mixed sizes (compressible, like real distributions)
// is packed once with bsdtar -czf; the payload is the stub, that very tar.gz and the
// trailer. Each tool extracts it into a fresh directory three times; the best times are
// compared. Usage: sfx_extract_bench [megabytes]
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
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

const std::string kStub = std::string(DERVANTO_BIN_DIR) + "/quenby-sfx";
constexpr std::uint64_t kStubTarget = 250 * 1000;  // 250 KB

// Runs the program with its output sent to /dev/null (its errors still show); its exit
// status, or -1.
int Run(const std::vector<std::string>& args) {
  return testsupport::RunProgram(args, {"/dev/null", testsupport::Sink::kDiscard,
                                        testsupport::Sink::kInherit})
      .status;
}

// Text-like content: words drawn from a small vocabulary, so gzip works as on real files.
void MakeTree(const fs::path& root, std::uint64_t total_bytes) {
  std::mt19937_64 gen(42);
  std::vector<std::string> words;
  for (int i = 0; i < 4096; ++i) {
    std::string w;
    const int n = 2 + static_cast<int>(gen() % 9);
    for (int k = 0; k < n; ++k) w += static_cast<char>('a' + gen() % 26);
    words.push_back(w);
  }
  // Mixed sizes: many small files, some medium, a few large.
  const std::uint64_t sizes[] = {2 * 1024, 30 * 1024, 300 * 1024, 4 * 1024 * 1024};
  std::uint64_t written = 0;
  int index = 0;
  while (written < total_bytes) {
    const std::uint64_t size = sizes[index % 4] + gen() % 1024;
    const fs::path dir =
        root / ("DIR" + std::to_string(index % 23)) / ("SUB" + std::to_string(index % 7));
    fs::create_directories(dir);
    std::string data;
    data.reserve(size + 16);
    while (data.size() < size) {
      data += words[gen() % words.size()];
      data += (gen() % 12 == 0) ? '\n' : ' ';
    }
    data.resize(size);
    std::ofstream(dir / ("FILE" + std::to_string(index) + ".DAT"), std::ios::binary) << data;
    written += size;
    ++index;
  }
}

double BestOf3(const std::vector<std::string>& args, const fs::path& dest) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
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

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  char pattern[] = "/tmp/sfx-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  int result = 0;
  {
    const fs::path tree = work / "tree";
    MakeTree(tree, megabytes * 1024 * 1024);
    const std::string tar_gz = (work / "tree.tar.gz").string();
    std::string stub, archive;
    if (Run({"bsdtar", "-czf", tar_gz, "-C", tree.string(), "."}) != 0 || !bench::ReadAll(kStub, stub) ||
        !bench::ReadAll(tar_gz, archive)) {
      std::fprintf(stderr, "cannot make the archive or read the stub %s\n", kStub.c_str());
      result = 1;
    } else {
      // The payload as the builder lays it out: stub, archive, trailer.
      const std::string payload = (work / "DISK1.EXE").string();
      std::ofstream(payload, std::ios::binary) << bench::PayloadBytes(stub, archive);
      fs::permissions(payload, fs::perms(0755));

      const fs::path dest = work / "dest";
      const double ours = BestOf3({payload, "-d", "-o", dest.string()}, dest);
      const double theirs = BestOf3({"bsdtar", "-xzf", tar_gz, "-C", dest.string()}, dest);
      std::printf("tree: %llu MB, archive: %.1f MB\n", static_cast<unsigned long long>(megabytes),
                  archive.size() / 1048576.0);
      std::printf("extract: quenby-sfx %.3f s, bsdtar -xzf %.3f s, ratio %.3f (target <= 1.10)\n",
                  ours, theirs, ours / theirs);
      std::printf("stub size: %zu bytes, target %llu bytes, ratio %.3f (target <= 1.00)\n",
                  stub.size(), static_cast<unsigned long long>(kStubTarget),
                  static_cast<double>(stub.size()) / kStubTarget);
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return result;
}
