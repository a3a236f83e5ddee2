// Making one master diskette: FORMAT.COM (full format) and a payload of a ~1.2 MB tree
// extracted onto the image by quenby-sfx, against mformat -f 1440 and mcopy -s of the
// same tree, measured in the same run. Prints the median times and their ratio.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_payload.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Runs the program with its output and errors sent to /dev/null; its exit status, or -1.
int Run(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
  return testsupport::RunProgram(
             args, {input, testsupport::Sink::kDiscard, testsupport::Sink::kDiscard})
      .status;
}

// A tree of 3 directories of 24 files, 1.2 MB of bytes that do not compress much.
void MakeTree(const std::string& root) {
  std::uint32_t x = 2024;
  for (const char* dir : {"BIN", "DATA", "DOC"}) {
    fs::create_directories(root + "/" + dir);
    for (int i = 0; i < 24; ++i) {
      std::string data(1200000 / 72, '\0');
      for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
      }
      std::ofstream(root + "/" + dir + "/FILE" + std::to_string(i) + ".DAT", std::ios::binary) << data;
    }
  }
}

// A payload by hand: the stub, the tree as a tar.gz made by bsdtar, the trailer.
bool MakePayload(const std::string& stub, const std::string& tree, const std::string& work,
                 const std::string& payload) {
  const std::string tar = work + "/tree.tar.gz";
  if (Run({"bsdtar", "-czf", tar, "-C", tree, "BIN", "DATA", "DOC"}) != 0) return false;
  std::string archive, stub_bytes;
  if (!bench::ReadAll(tar, archive) || !bench::ReadAll(stub, stub_bytes) || stub_bytes.empty() ||
      archive.empty()) {
    return false;
  }
  std::ofstream(payload, std::ios::binary) << bench::PayloadBytes(stub_bytes, archive);
  return chmod(payload.c_str(), 0700) == 0;
}

double Seconds(const std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string bin = DERVANTO_BIN_DIR;
  char pattern[] = "/tmp/diskette_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string work = pattern;
  const std::string tree = work + "/tree";
  const std::string image = work + "/A.IMG";
  const std::string answers = work + "/answers.txt";
  const std::string payload = work + "/DISK1.EXE";
  MakeTree(tree);
  std::ofstream(answers) << "\nn\n";
  setenv("DERVANTO_DRIVE_A", image.c_str(), 1);
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  const bool with_payload = MakePayload(bin + "/quenby-sfx", tree, work, payload);
  if (!with_payload) std::fprintf(stderr, "quenby-sfx payload not made: timing the format alone\n");

  constexpr int kRounds = 7;
  std::vector<double> ours, our_format;
  std::vector<double> theirs, their_format;
  int failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(image);
    std::ofstream(image, std::ios::binary).close();  // a new, empty diskette
    auto start = std::chrono::steady_clock::now();
    failures += Run({bin + "/FORMAT.COM", "A:", "/F:1.44", "/U", "", "", "/V:\"BENCH\""}, answers) != 0;
    our_format.push_back(Seconds(start));
    if (with_payload) failures += Run({payload, "-d", "-o", "A:"}) != 0;
    ours.push_back(Seconds(start));

    fs::remove(image);
    start = std::chrono::steady_clock::now();
    failures += Run({"mformat", "-C", "-f", "1440", "-v", "BENCH", "-i", image, "::"}) != 0;
    their_format.push_back(Seconds(start));
    if (with_payload) {
      failures += Run({"mcopy", "-s", "-i", image, tree + "/BIN", tree + "/DATA", tree + "/DOC", "::"}) != 0;
    }
    theirs.push_back(Seconds(start));
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  if (failures != 0) {
    std::fprintf(stderr, "diskette_bench: %d runs failed\n", failures);
    return 1;
  }
  const double a = Median(ours);
  const double b = Median(theirs);
  std::printf("one diskette (%s): FORMAT.COM%s %.1f ms, mformat%s %.1f ms, ratio %.2f\n",
              with_payload ? "format + 1.2 MB tree" : "format only",
              with_payload ? " + quenby-sfx" : "", a * 1000, with_payload ? " + mcopy -s" : "",
              b * 1000, a / b);
  std::printf("  of which the format: FORMAT.COM %.1f ms (every sector written and synced), "
              "mformat %.1f ms\n",
              Median(our_format) * 1000, Median(their_format) * 1000);
  return 0;
}
