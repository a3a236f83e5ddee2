// Extraction speed of a payload against bsdtar -xzf of the same tar.gz, and the size of
// the stub against its target.
//
// A tree of about 200 MB in files of mixed sizes (compressible, like real distributions)
// is packed once with bsdtar -czf; the payload is the stub, that very tar.gz and the
// trailer. Each tool extracts it into a fresh directory three times; the best times are
// compared. Usage: sfx_extract_bench [megabytes]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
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

#include "tools/sfx/payload_format.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kStub = std::string(DERVANTO_BIN_DIR) + "/quenby-sfx";
constexpr std::uint64_t kStubTarget = 250 * 1000;  // 250 KB

std::uint32_t Crc32(const std::string& bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

bool ReadAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Runs the program with its output sent to /dev/null; its exit status, or -1.
int Run(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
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
    if (Run({"bsdtar", "-czf", tar_gz, "-C", tree.string(), "."}) != 0 || !ReadAll(kStub, stub) ||
        !ReadAll(tar_gz, archive)) {
      std::fprintf(stderr, "cannot make the archive or read the stub %s\n", kStub.c_str());
      result = 1;
    } else {
      // The payload as the builder lays it out: stub, archive, trailer.
      std::string trailer(sfx::kTrailerMagic, sizeof sfx::kTrailerMagic);
      auto put = [&trailer](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) trailer += static_cast<char>(v >> (8 * i));
      };
      put(stub.size(), 8);
      put(archive.size(), 4);
      put(Crc32(archive), 4);
      const std::string payload = (work / "DISK1.EXE").string();
      std::ofstream(payload, std::ios::binary) << stub << archive << trailer;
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
