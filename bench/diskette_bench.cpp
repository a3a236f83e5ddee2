// Making one master diskette, durable: FORMAT.COM (a full format of a new diskette) and a
// payload whose tree fills the diskette extracted onto the image by quenby-sfx, against
// mformat -f 1440, mcopy -s of the same tree and an fdatasync of the image (mtools leave
// their writes in the page cache; our programs each sync the image once). Both sides are
// measured in the same run, alternately; the medians are compared.
#include <fcntl.h>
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
#include "bench/bench_report.h"
#include "tests/support/bin_dir.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

constexpr double kTarget = 1.0;  // no slower than the standard tools made durable
constexpr int kRounds = 15;

// Runs the program with its output and errors sent to /dev/null; its exit status, or -1.
int Run(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
  return testsupport::RunProgram(args,
                                 {input, testsupport::Sink::kDiscard, testsupport::Sink::kDiscard})
      .status;
}

// A full diskette: 3 directories of 24 files, 1,368,000 bytes that do not compress much
// (1,400,832 of the 1,457,664 bytes free once their clusters are counted).
void MakeTree(const std::string& root) {
  std::uint32_t x = 2024;
  for (const char* dir : {"BIN", "DATA", "DOC"}) {
    fs::create_directories(root + "/" + dir);
    for (int i = 0; i < 24; ++i) {
      std::string data(19000, '\0');
      for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
      }
      std::ofstream(root + "/" + dir + "/FILE" + std::to_string(i) + ".DAT", std::ios::binary)
          << data;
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
  std::ofstream(payload, std::ios::binary) << testsupport::PayloadBytes(stub_bytes, archive);
  return chmod(payload.c_str(), 0700) == 0;
}

// What `sync -d FILE` does, without the cost of starting a program: the anchor's best case.
bool SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fdatasync(fd) == 0;
  return close(fd) == 0 && synced;
}

// A new diskette in the slot: an empty file.
bool InsertNewDiskette(const std::string& image) {
  std::error_code ec;
  fs::remove(image, ec);
  std::ofstream out(image, std::ios::binary);
  return static_cast<bool>(out);
}

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const std::string bin = testsupport::BinDir();
  // The image lives where a user's would, on a disk file system (/tmp may be in memory,
  // where a sync costs nothing): in the build tree unless DISKETTE_BENCH_DIR says where.
  const char* base = std::getenv("DISKETTE_BENCH_DIR");
  std::string pattern = (base != nullptr ? std::string(base) : bin) + "/diskette_bench.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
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
  if (!MakePayload(bin + "/quenby-sfx", tree, work, payload)) {
    std::fprintf(stderr, "diskette_bench: the payload could not be made\n");
    fs::remove_all(work);
    return 1;
  }

  std::vector<double> ours, our_format, theirs, their_format, their_sync;
  int failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    failures += !InsertNewDiskette(image);
    auto start = Clock::now();
    failures +=
        Run({bin + "/FORMAT.COM", "A:", "/F:1.44", "/U", "", "", "/V:\"BENCH\""}, answers) != 0;
    our_format.push_back(Milliseconds(start));
    failures += Run({payload, "-d", "-o", "A:\\"}) != 0;
    ours.push_back(Milliseconds(start));

    std::error_code ec;
    fs::remove(image, ec);
    start = Clock::now();
    failures += Run({"mformat", "-C", "-f", "1440", "-v", "BENCH", "-i", image, "::"}) != 0;
    their_format.push_back(Milliseconds(start));
    failures +=
        Run({"mcopy", "-s", "-i", image, tree + "/BIN", tree + "/DATA", tree + "/DOC", "::"}) != 0;
    const auto sync_start = Clock::now();
    failures += !SyncFile(image);
    their_sync.push_back(Milliseconds(sync_start));
    theirs.push_back(Milliseconds(start));
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  if (failures != 0) {
    std::fprintf(stderr, "diskette_bench: %d runs failed\n", failures);
    return 1;
  }
  const double a = Median(ours);
  const double b = Median(theirs);
  std::printf(
      "one full diskette, durable (median of %d): FORMAT.COM + quenby-sfx %.1f ms, "
      "mformat + mcopy -s + fdatasync %.1f ms\n",
      kRounds, a, b);
  std::printf(
      "  the format alone: FORMAT.COM %.1f ms, mformat %.1f ms; the anchor's sync %.1f ms\n",
      Median(our_format), Median(their_format), Median(their_sync));
  bench::Targets targets;
  targets.Report("full format + extraction of a full diskette vs mformat + mcopy -s + sync", a / b,
                 bench::Better::kLower, kTarget);
  return targets.Status();
}
