// Throughput of the payload unpacking against cp of the same bytes, in the same run, for
// a 64 MiB and a 512 MiB payload (target: at least 0.95 of cp's).
//
// The unpacking runs the runtime's own path: the real terminal console (raw mode, the
// diff writer, the signal pipe) on a pseudo-terminal whose other end this program drains,
// so that every flush of the percentage costs what it costs in a terminal; the targets are
// on that figure. The headless console is measured too, for the copy alone. Where no
// pseudo-terminal can be had, the headless figure stands in and the line says so.
// Unpacking and cp alternate; the best time of each counts.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_report.h"
#include "datafile/datafile.h"
#include "platform/headless/headless.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "records/records.h"
#include "tests/support/run_program.h"

namespace {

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

  records::DescriptionHeader header{};
  records::SetFieldText(header.ExeName, "benchmrk");
  header.NbDisks = 1;
  header.Flags = records::kFlagUnused0 | records::kFlagHDDCopy;
  records::DiskRecord record{};
  records::SetFieldText(record.FileName, "DISK1.EXE");
  record.DiskId = 1;
  records::SetPayloadSize(record, payload_size);

  bool ok = WriteAll(fd, chunk.data(), 4096) && WriteAll(fd, records::kSignature, 4) &&
            WriteAll(fd, &header, sizeof header) && WriteAll(fd, &record, sizeof record);
  for (std::uint32_t left = payload_size; ok && left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, chunk.size());
    ok = WriteAll(fd, chunk.data(), n);
    left -= static_cast<std::uint32_t>(n);
  }
  std::uint8_t trailer[8];
  std::memcpy(trailer, records::kSignature, 4);
  records::WriteUint32LE(trailer + 4,
                         static_cast<std::uint32_t>(records::DataLengthFor(1, payload_size)));
  ok = ok && WriteAll(fd, trailer, sizeof trailer);
  return ::close(fd) == 0 && ok;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The runtime's terminal console on a pseudo-terminal of 80 x 25: standard input and
// output become its slave side for as long as this lives, the master side is read and
// dropped by a thread, as a terminal emulator would.
class PtyConsole {
 public:
  bool Start(std::string& error) {
    winsize size{};
    size.ws_row = termcodec::kScreenRows;
    size.ws_col = termcodec::kScreenColumns;
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
      error = std::string("openpty: ") + std::strerror(errno);
      return false;
    }
    std::fflush(stdout);
    saved_in_ = ::dup(STDIN_FILENO);
    saved_out_ = ::dup(STDOUT_FILENO);
    if (saved_in_ < 0 || saved_out_ < 0 || ::dup2(slave, STDIN_FILENO) < 0 ||
        ::dup2(slave, STDOUT_FILENO) < 0) {
      error = std::string("dup2: ") + std::strerror(errno);
      ::close(slave);
      return false;
    }
    ::close(slave);
    drain_ = std::thread([fd = master_] {
      char buffer[65536];
      while (::read(fd, buffer, sizeof buffer) > 0) {
      }
    });
    return platform::StartTerminalConsole(error);
  }

  ~PtyConsole() {
    if (platform::ConsoleActive()) {
      platform::Device().Shutdown();
      platform::InstallDevice(nullptr);
    }
    if (saved_out_ >= 0) {
      ::dup2(saved_in_, STDIN_FILENO);
      ::dup2(saved_out_, STDOUT_FILENO);
      ::close(saved_in_);
      ::close(saved_out_);
    }
    // The slave side is closed now: the drain ends at EIO.
    if (drain_.joinable()) drain_.join();
    if (master_ >= 0) ::close(master_);
  }

 private:
  int master_ = -1;
  int saved_in_ = -1, saved_out_ = -1;
  std::thread drain_;
};

struct Figures {
  double unpack = 1e9, cp = 1e9;  // best seconds
};

// Unpacks the program file's payload and copies the unpacked file with cp, `rounds` times.
bool Measure(const std::string& dir, const std::string& program, int rounds, Figures& best) {
  const std::string unpacked = dir + "/c/~TMP0000/DISK1.EXE";
  const std::string copied = dir + "/COPY.EXE";
  (void)datafile::ReadDataFile(program);  // a failure ends the benchmark in its report
  for (int round = 0; round < rounds; ++round) {
    datafile::WorkDir.clear();
    // Each timed copy starts with nothing of the one before still being written out,
    // so that neither pays for the other's write-back.
    ::sync();
    auto start = std::chrono::steady_clock::now();
    const bool unpacked_ok = datafile::UnpackPayloads(program) == 1;
    best.unpack = std::min(best.unpack, Seconds(start));
    if (!unpacked_ok) return false;
    std::filesystem::remove(copied);
    ::sync();
    start = std::chrono::steady_clock::now();
    const bool copied_ok =
        testsupport::RunProgram({"cp", unpacked, copied}, {"/dev/null", testsupport::Sink::kDiscard,
                                                           testsupport::Sink::kDiscard})
            .status == 0;
    best.cp = std::min(best.cp, Seconds(start));
    std::filesystem::remove(copied);
    datafile::RemoveWorkFiles();
    if (!copied_ok) return false;
  }
  return true;
}

}  // namespace

int main() {
  const char* tmp_root = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp_root && *tmp_root ? tmp_root : "/tmp") + "/unpack-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  std::filesystem::create_directory(dir + "/c");
  ::setenv("DERVANTO_DRIVE_C", (dir + "/c").c_str(), 1);
  ::unsetenv("DERVANTO_CURRENT_DRIVE");

  struct Size {
    std::uint32_t mib;
    int rounds;
  };
  const Size sizes[] = {{64, 21}, {512, 5}};
  bench::Targets targets;
  int status = 0;
  for (const Size& size : sizes) {
    const std::string program = dir + "/PROGRAM";
    if (!WriteProgramFile(program, size.mib << 20)) {
      std::fprintf(stderr, "unpack_bench: cannot write %s\n", program.c_str());
      status = 1;
      break;
    }
    // The headless console first, for the cost of the copy alone; then the terminal.
    Figures headless;
    bool ok;
    {
      platform::HeadlessDevice device;
      ok = Measure(dir, program, size.rounds, headless);
    }
    Figures best;
    std::string console = "terminal console on a pty";
    {
      PtyConsole pty;
      std::string error;
      if (!ok) {
      } else if (pty.Start(error)) {
        ok = Measure(dir, program, size.rounds, best);
      } else {
        console = "headless console (no pty: " + error + ")";
        best = headless;
      }
    }
    if (!ok) {
      std::fprintf(stderr, "unpack_bench: a round of %u MiB failed\n", size.mib);
      status = 1;
      break;
    }
    const double mib = size.mib;
    std::printf("payload %u MiB, headless console: unpack %.0f MiB/s, cp %.0f MiB/s, ratio %.3f\n",
                size.mib, mib / headless.unpack, mib / headless.cp, headless.cp / headless.unpack);
    std::printf("payload %u MiB, %s: unpack %.0f MiB/s, cp %.0f MiB/s\n", size.mib, console.c_str(),
                mib / best.unpack, mib / best.cp);
    targets.Report("unpack " + std::to_string(size.mib) + " MiB against cp", best.cp / best.unpack,
                   bench::Better::kHigher, 0.95);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status != 0 ? status : targets.Status();
}
