// Throughput of the payload unpacking against cp of the same bytes, in the same run.
//
// Builds a program file whose one disk carries a 512 MiB payload (size settable with
// UNPACK_BENCH_MIB), unpacks it through the headless console, copies the unpacked file
// with cp, alternating, and prints the best throughput of each and their ratio
// (target: unpacking at least 0.8 of cp's). cp copies in the kernel in one go, while the
// unpacking moves 65280-byte blocks and shows a percentage after each; dd with that block
// size is measured too, as the figure for the same way of copying.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/datafile.h"
#include "datafile/records.h"
#include "platform/headless.h"
#include "tests/support/run_program.h"

namespace {

constexpr int kRounds = 3;

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A junk prefix standing for the runtime, then the data file with one disk.
bool WriteProgramFile(const std::string& path, std::uint32_t payload_size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::vector<std::uint8_t> chunk(1 << 20);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 131 + 7);

  datafile::DescriptionHeader header{};
  datafile::SetFieldText(header.ExeName, "benchmrk");
  header.NbDisks = 1;
  header.Flags = datafile::kFlagUnused0 | datafile::kFlagHDDCopy;
  datafile::DiskRecord record{};
  datafile::SetFieldText(record.FileName, "DISK1.EXE");
  record.DiskId = 1;
  datafile::SetPayloadSize(record, payload_size);

  bool ok = WriteAll(fd, chunk.data(), 4096) && WriteAll(fd, datafile::kSignature, 4) &&
            WriteAll(fd, &header, sizeof header) && WriteAll(fd, &record, sizeof record);
  for (std::uint32_t left = payload_size; ok && left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, chunk.size());
    ok = WriteAll(fd, chunk.data(), n);
    left -= static_cast<std::uint32_t>(n);
  }
  std::uint8_t trailer[8];
  std::memcpy(trailer, datafile::kSignature, 4);
  datafile::WriteUint32LE(trailer + 4,
                          static_cast<std::uint32_t>(datafile::DataLengthFor(1, payload_size)));
  ok = ok && WriteAll(fd, trailer, sizeof trailer);
  return ::close(fd) == 0 && ok;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs the program on our own streams; whether it ended with status 0.
bool Run(const std::vector<std::string>& args) {
  return testsupport::RunProgram(args, {"", testsupport::Sink::kInherit, testsupport::Sink::kInherit})
             .status == 0;
}

}  // namespace

int main() {
  std::uint32_t mib = 512;
  if (const char* env = std::getenv("UNPACK_BENCH_MIB")) mib = static_cast<std::uint32_t>(std::atoi(env));
  const std::uint32_t payload_size = mib << 20;

  const char* tmp_root = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp_root && *tmp_root ? tmp_root : "/tmp") + "/unpack-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  const std::string drive = dir + "/c";
  const std::string program = dir + "/PROGRAM";
  std::filesystem::create_directory(drive);
  ::setenv("DERVANTO_DRIVE_C", drive.c_str(), 1);
  ::unsetenv("DERVANTO_CURRENT_DRIVE");

  int status = 1;
  double best_unpack = 1e9, best_cp = 1e9, best_dd = 1e9;
  if (!WriteProgramFile(program, payload_size)) {
    std::fprintf(stderr, "unpack_bench: cannot write %s\n", program.c_str());
  } else {
    platform::HeadlessDevice device;
    datafile::ReadDataFile(program);
    const std::string unpacked = drive + "/~TMP0000/DISK1.EXE";
    const std::string copied = dir + "/COPY.EXE";
    bool ok = true;
    for (int round = 0; ok && round < kRounds; ++round) {
      datafile::WorkDir.clear();
      auto start = std::chrono::steady_clock::now();
      ok = datafile::UnpackPayloads(program) == 1;
      best_unpack = std::min(best_unpack, Seconds(start));
      if (!ok) break;
      std::filesystem::remove(copied);
      start = std::chrono::steady_clock::now();
      ok = Run({"cp", unpacked, copied});
      best_cp = std::min(best_cp, Seconds(start));
      std::filesystem::remove(copied);
      start = std::chrono::steady_clock::now();
      ok = ok && Run({"dd", "if=" + unpacked, "of=" + copied, "bs=65280", "status=none"});
      best_dd = std::min(best_dd, Seconds(start));
      datafile::RemoveWorkFiles();
    }
    if (!ok) {
      std::fprintf(stderr, "unpack_bench: a round failed\n");
    } else {
      const double mb = static_cast<double>(payload_size) / (1 << 20);
      std::printf("payload %u MiB: unpack %.0f MiB/s, cp %.0f MiB/s, ratio %.2f (target >= 0.80)\n",
                  mib, mb / best_unpack, mb / best_cp, best_cp / best_unpack);
      std::printf("payload %u MiB: dd bs=65280 %.0f MiB/s, unpack/dd ratio %.2f\n", mib,
                  mb / best_dd, best_dd / best_unpack);
      status = 0;
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
