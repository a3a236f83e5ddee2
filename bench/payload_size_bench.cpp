// Payload size against `tar --sort=name -cf - . | gzip -6` of the same files, and the
// builder's packing time with one worker against all of them.
//
// The corpus is found on every Debian machine: the licence texts of
// /usr/share/common-licenses, then the copyright files of /usr/share/doc/*/ in package
// order (each at most 64 KB, symbolic links skipped) until the corpus holds 1.1 MB, the
// size of a well-filled diskette. Usage: payload_size_bench
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_payload.h"
#include "bench/bench_report.h"
#include "payload/payload_trailer.h"
#include "payload/payload_writer.h"
#include "tests/support/bin_dir.h"
#include "tests/support/run_program.h"
#include "tools/pack/builder.h"
#include "tools/pack/parallel_packing.h"

namespace {

namespace fs = std::filesystem;

// Initialised before main runs; the stub, and the runtime that BuildSeconds names, are both looked
// up under this directory.
const std::string kBin = testsupport::BinDir();
// Tested before each copy, not after, so the corpus can end above it by less than one file: at
// 1,099,999 bytes a file of 65,536 is still taken, giving 1,165,535.
constexpr std::uintmax_t kCorpusBytes = 1100 * 1000;
constexpr std::uintmax_t kLargestFile = 64 * 1024;
// Highest accepted ratio of archive bytes to gzip -6 bytes; exactly 0.95 still counts as met.
constexpr double kSizeTarget = 0.95;
constexpr int kSpeedDisks = 8;

std::vector<fs::path> SortedFiles(const fs::path& dir, bool copyright_only) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    fs::path file = copyright_only ? entry.path() / "copyright" : entry.path();
    // The link test has to come first, because is_regular_file follows links and would accept a
    // link to a file.
    if (fs::is_symlink(file, ec) || !fs::is_regular_file(file, ec)) continue;
    found.push_back(file);
  }
  // Directory iteration has no defined order; sorting makes the choice of files and their numbers
  // repeatable on the same machine.
  std::sort(found.begin(), found.end());
  return found;
}

// Copies the corpus into `into` under 8.3 names (LIC/Lnnn.TXT, DOC/Pnnn/COPYRIGH), so that
// the builder takes it as a diskette's content; its size in bytes.
std::uintmax_t MakeCorpus(const fs::path& into) {
  std::uintmax_t total = 0;
  int index = 0;
  // One counter serves both prefixes and advances even when add then refuses the file, so numbers
  // may have gaps but never repeat: after 14 licence texts the first package is P015. %03d is a
  // minimum width, so P1000 follows P999 and still fits in eight characters.
  auto name = [&](const char* prefix) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%03d", prefix, ++index);
    return std::string(text);
  };
  // Refused files return before create_directories, so they leave no empty Pnnn directory behind.
  // Only a copy that succeeded adds to the total.
  auto add = [&](const fs::path& file, const fs::path& to) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kLargestFile || total >= kCorpusBytes) return;
    fs::create_directories(to.parent_path());
    if (fs::copy_file(file, to, ec)) total += size;
  };
  for (const fs::path& file : SortedFiles("/usr/share/common-licenses", false))
    add(file, into / "LIC" / (name("L") + ".TXT"));
  for (const fs::path& file : SortedFiles("/usr/share/doc", true))
    add(file, into / "DOC" / name("P") / "COPYRIGH");
  return total;
}

// `out` is filled even when the program fails, so callers must check the result before using it.
bool Capture(const std::vector<std::string>& args, std::string& out) {
  const testsupport::ProgramRun run = testsupport::RunProgram(
      args, {"/dev/null", testsupport::Sink::kCapture, testsupport::Sink::kInherit});
  out = run.out;
  if (run.status != 0)
    std::fprintf(stderr, "%s failed: %s\n", args[0].c_str(), run.failure.c_str());
  return run.status == 0;
}

// Size of `tar` as a gzip stream at the given level. The buffer has libdeflate's worst-case size,
// because the compressor returns 0 when its output does not fit.
std::size_t DeflateSize(const std::string& tar, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::vector<std::uint8_t> out(libdeflate_gzip_compress_bound(c, tar.size()));
  const std::size_t n = libdeflate_gzip_compress(c, tar.data(), tar.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  return n;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A description of `disks` disks that all pack the corpus.
std::string Description(const fs::path& corpus, int disks) {
  // Every disk lists the same directory, so each gives the workers the same amount of packing to
  // do.
  std::string text = "ExeName = \"BENCH\"\n";
  for (int i = 1; i <= disks; ++i) {
    text += "[[Disk]]\nFileName = \"DISK" + std::to_string(i) + ".EXE\"\nFiles = \"" +
            corpus.string() + "\"\n";
  }
  return text;
}

// Needs bench.toml in `work` already. The worker count is part of the output name, and the clock
// stops before the result is read back into `bytes`. Returns -1 on failure, which no real duration
// can be.
double BuildSeconds(const fs::path& work, int jobs, std::string& bytes) {
  pack::BuildOptions options;
  options.description = (work / "bench.toml").string();
  options.output = (work / ("BENCH" + std::to_string(jobs) + ".EXE")).string();
  options.runtime = kBin + "/quenby";
  options.stub = kBin + "/quenby-sfx";
  options.jobs = jobs;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  if (!pack::BuildProgram(options, error)) {
    std::fprintf(stderr, "build with %d workers: %s\n", jobs, error.c_str());
    return -1;
  }
  const double took = Seconds(start);
  if (!bench::ReadAll(options.output, bytes)) return -1;
  return took;
}

// The payload's archive against the anchor for the files of `corpus`; -1 on failure.
double SizeRatio(const fs::path& work, const fs::path& corpus) {
  std::string tar, anchor_gz;
  auto start = std::chrono::steady_clock::now();
  if (!Capture({"tar", "--sort=name", "-cf", "-", "-C", corpus.string(), "."}, tar)) return -1;
  const std::string tar_path = (work / "corpus.tar").string();
  // The temporary stream closes at the end of this statement, so gzip finds the complete file. The
  // anchor's time includes this write.
  std::ofstream(tar_path, std::ios::binary) << tar;
  if (!Capture({"gzip", "-6", "-c", tar_path}, anchor_gz)) return -1;
  const double anchor_seconds = Seconds(start);

  const std::string payload = (work / "DISK1.EXE").string();
  std::string error;
  start = std::chrono::steady_clock::now();
  if (!payload::WritePayload(kBin + "/quenby-sfx", corpus.string(), payload, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return -1;
  }
  const double ours_seconds = Seconds(start);
  payload::Trailer trailer;
  // The trailer gives the archive's length without the stub, so the ratio compares archive with
  // archive. With 400,000 bytes from gzip and 370,000 here it is 0.925.
  if (payload::LocateArchive(payload, payload, trailer, error) != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return -1;
  }
  const double anchor = static_cast<double>(anchor_gz.size());
  std::printf("  tar --sort=name | gzip -6: %zu bytes in %.3f s\n", anchor_gz.size(),
              anchor_seconds);
  // Both libdeflate figures compress the very tar that gzip got, so they isolate the gain from the
  // compressor; the payload line adds what the writer's own file order brings.
  std::printf("  name order, libdeflate 9: ratio %.3f\n", DeflateSize(tar, 9) / anchor);
  std::printf("  name order, libdeflate 12: ratio %.3f\n", DeflateSize(tar, 12) / anchor);
  std::printf("  payload (similarity order, libdeflate 12): %u bytes, ratio %.3f, in %.3f s\n",
              trailer.archive_length, trailer.archive_length / anchor, ours_seconds);
  return trailer.archive_length / anchor;
}

// Returns 1 when a step fails or the builds differ. A missed size target is only noted in
// `targets`, and the speed part still runs.
int Run(const fs::path& work, bench::Targets& targets) {
  const fs::path corpus = work / "corpus";
  const std::uintmax_t corpus_bytes = MakeCorpus(corpus);
  std::printf("licence texts only (%s/LIC):\n", corpus.filename().c_str());
  // Printed for information: this ratio is checked for failure but not held to the target.
  if (SizeRatio(work, corpus / "LIC") < 0) return 1;
  std::printf("whole corpus: %ju bytes\n", corpus_bytes);
  const double ratio = SizeRatio(work, corpus);
  if (ratio < 0) return 1;
  targets.Report("payload archive size against tar --sort=name | gzip -6", ratio,
                 bench::Better::kLower, kSizeTarget);

  // Packing speed: the same disks with one worker, then more, up to one per hardware
  // thread (capped); every build must give the same bytes.
  std::ofstream(work / "bench.toml") << Description(corpus, kSpeedDisks);
  // `one` keeps the single-worker build as the reference, while `many` is overwritten by each
  // later build.
  std::string one, many;
  const double serial = BuildSeconds(work, 1, one);
  if (serial < 0) return 1;
  std::printf("packing %d disks on %u hardware threads: 1 worker %.3f s\n", kSpeedDisks,
              std::thread::hardware_concurrency(), serial);
  bool identical = true;
  for (const int workers : {2, 4, pack::PackingWorkers(0, kSpeedDisks)}) {
    const double parallel = BuildSeconds(work, workers, many);
    if (parallel < 0) return 1;
    // Once false it stays false, yet the loop goes on so that every worker count gets its line.
    // Speed-up is serial over parallel time: 8.0 s against 2.5 s prints 3.20.
    identical = identical && one == many;
    std::printf("  %d workers %.3f s, speed-up %.2f, output %s\n", workers, parallel,
                serial / parallel, one == many ? "identical" : "DIFFERENT");
  }
  return identical ? 0 : 1;
}

}  // namespace

int main() {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/payload-size-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  bench::Targets targets;
  const int result = Run(work, targets);
  std::error_code ec;
  // Reached after a failed Run too, since Run returns instead of exiting. The error_code form
  // keeps a failed removal from throwing and hiding the result.
  fs::remove_all(work, ec);
  // A failure (1) takes precedence over a missed target (kTargetMissed).
  return result != 0 ? result : targets.Status();
}
