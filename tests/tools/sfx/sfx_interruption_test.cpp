// A payload that gets a signal while it extracts: the file it is writing is removed, the
// files it finished stay, and it ends with 128 + the signal; a diskette image stays a
// clean FAT12 volume.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fat12/fat12.h"
#include "payload/crc32.h"
#include "payload/payload_format.h"
#include "payload/payload_trailer.h"
#include "platform/fat12_file.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/run_program.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminating_signals.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tartest::MakeTarGz;
using tartest::TarEntry;
using testsupport::EnvScope;
using testsupport::ReadFile;
using testsupport::TempDir;

const std::string kStub = std::string(DERVANTO_BIN_DIR) + "/quenby-sfx";

TarEntry File(std::string name, std::string data) {
  TarEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// The stub, the archive and its trailer, written as an executable payload.
std::string WritePayload(const TempDir& dir, const std::string& name, const std::string& archive) {
  std::string payload = ReadFile(kStub).value_or("");
  EXPECT_FALSE(payload.empty()) << kStub;
  payload::Trailer trailer;
  trailer.archive_offset = payload.size();
  trailer.archive_length = static_cast<std::uint32_t>(archive.size());
  trailer.archive_crc32 = payload::Crc32(
      0, std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()));
  payload += archive;
  const auto raw = payload::EncodeTrailer(trailer);
  payload.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  return dir.WriteFile(name, payload, 0755);
}

// A running payload: standard output to `output_fd`, standard error to `errors`.
pid_t Start(const std::vector<std::string>& args, int output_fd, const std::string& errors) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (dup2(output_fd, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status, 128 + the signal that ended it, or -1 when it has not ended in time
// (it is then killed).
int WaitForEnd(pid_t pid, std::chrono::seconds deadline = 30s) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0 || std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(1ms);
  }
}

// Polls `condition` without pause (the large file takes only a fraction of a second to
// write) until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline = 30s) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
  }
  return true;
}

std::uintmax_t SizeOrZero(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

TEST(SfxInterruption, ASignalMidFileRemovesItKeepsTheFinishedOnesAndEndsWith128PlusIt) {
  TempDir dir("sfx");
  // Zeros pack small and take a while to write: time enough to signal mid-file.
  const std::string large(256u << 20, '\0');
  const std::string payload = WritePayload(
      dir, "DISK1.EXE",
      MakeTarGz({File("A_FIRST.TXT", "finished before the signal"), File("B_LARGE.BIN", large)}));
  for (const int signal_number : testsupport::kTerminatingSignals) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    const std::string dest = dir / "dest";
    fs::remove_all(dest);
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = Start({payload, "-d", "-o", dest}, null, dir / "errors.txt");
    ::close(null);
    ASSERT_GT(pid, 0);
    const std::string partial = dest + "/B_LARGE.BIN";
    // Stopped the moment the large file has its first bytes, so that the signal cannot
    // come after its end; the signal waits until the payload runs on.
    const bool mid_file = WaitUntil([&] { return SizeOrZero(partial) > 0; });
    kill(pid, SIGSTOP);
    const bool partial_then = SizeOrZero(partial) < large.size();
    kill(pid, signal_number);
    kill(pid, SIGCONT);
    const int status = WaitForEnd(pid);
    ASSERT_TRUE(mid_file) << "the large file never appeared";
    ASSERT_TRUE(partial_then) << "the large file was complete before the signal";
    const std::string errors = ReadFile(dir / "errors.txt").value_or("");
    EXPECT_EQ(status, 128 + signal_number) << errors;
    EXPECT_NE(errors.find("interrupted"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(ReadFile(dest + "/A_FIRST.TXT"), "finished before the signal");
  }
}

// Many small files, so that standard output fills its buffer mid-extraction; with the
// pipe's reader gone the payload gets SIGPIPE there.
std::vector<TarEntry> ManyFiles(const std::string& folder) {
  std::vector<TarEntry> entries;
  for (int i = 0; i < 300; ++i) {
    entries.push_back(File(folder + "/F" + std::to_string(1000 + i) + ".TXT",
                           "contents of file " + std::to_string(i)));
  }
  return entries;
}

// Runs the payload with standard output a pipe nobody reads; its status.
int RunWithClosedOutput(const TempDir& dir, const std::vector<std::string>& args) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  const pid_t pid = Start(args, pipe_fds[1], dir / "errors.txt");
  ::close(pipe_fds[1]);
  return WaitForEnd(pid);
}

TEST(SfxInterruption, ABrokenOutputPipeEndsTheExtractionWithEveryWrittenFileWhole) {
  TempDir dir("sfx");
  const std::string payload = WritePayload(dir, "DISK1.EXE", MakeTarGz(ManyFiles("SUB")));
  const int status = RunWithClosedOutput(dir, {payload, "-d", "-o", dir / "dest"});
  EXPECT_EQ(status, 128 + SIGPIPE) << ReadFile(dir / "errors.txt").value_or("");
  int present = 0;
  for (int i = 0; i < 300; ++i) {
    const auto data = ReadFile(dir / ("dest/SUB/F" + std::to_string(1000 + i) + ".TXT"));
    if (!data) continue;
    ++present;
    EXPECT_EQ(*data, "contents of file " + std::to_string(i));
  }
  EXPECT_GT(present, 0);
  EXPECT_LT(present, 300);
}

TEST(SfxInterruption, AnInterruptedDisketteExtractionLeavesACleanVolume) {
  TempDir dir("sfx");
  const std::string payload = WritePayload(dir, "DISK1.EXE", MakeTarGz(ManyFiles("SUB")));
  const std::string image = dir / "A.img";
  std::string error;
  fat12::FormatOptions format;
  format.label = "DISK1";
  ASSERT_TRUE(platform::FormatFat12(image, format, error)) << error;
  EnvScope drive("DERVANTO_DRIVE_A", image);

  const int status = RunWithClosedOutput(dir, {payload, "-d", "-o", "A:\\"});
  EXPECT_EQ(status, 128 + SIGPIPE) << ReadFile(dir / "errors.txt").value_or("");
  testsupport::ExpectFsckClean(image);
  const std::string listing = testsupport::MdirImage(image, "::SUB");
  int present = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "F" + std::to_string(1000 + i) + ".TXT";
    const auto run = testsupport::MtypeImage(image, "SUB/" + name);
    if (run.status != 0) continue;
    ++present;
    EXPECT_EQ(run.out, "contents of file " + std::to_string(i)) << name;
  }
  EXPECT_GT(present, 0) << listing;
  EXPECT_LT(present, 300) << listing;
}

}  // namespace
