// A payload that gets a signal while it extracts: the file it is writing is removed, the
// files it finished stay, and it ends with 128 + the signal; a diskette image stays a
// clean FAT12 volume.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fat12/fat12.h"
#include "payload/crc32.h"
#include "payload/payload_format.h"
#include "payload/payload_trailer.h"
#include "platform/fat12_file.h"
#include "tests/support/bin_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/payload_bytes.h"
#include "tests/support/result_message.h"
#include "tests/support/run_program.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminating_signals.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tartest::MakeTarGz;
using tartest::TarEntry;
using testsupport::EnvScope;
using testsupport::ReadFile;
using testsupport::Sink;
using testsupport::TempDir;

const std::string kStub = testsupport::StubPath();

TarEntry File(std::string name, std::string data) {
  TarEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// The stub, the archive and its trailer, written as an executable payload.
std::string WritePayload(const TempDir& dir, const std::string& name, const std::string& archive) {
  const std::string stub = ReadFile(kStub).value_or("");
  EXPECT_FALSE(stub.empty()) << kStub;
  return dir.WriteFile(name, testsupport::PayloadBytes(stub, archive), 0755);
}

// A running payload: standard output as `output` says, standard error to `errors`.
testsupport::Child Start(const std::vector<std::string>& args, Sink output,
                         const std::string& errors) {
  testsupport::ChildSetup setup;
  setup.errors_file = errors;
  return testsupport::Child::Start(args, {"", output, Sink::kFile}, setup);
}

// The exit status, 128 + the signal that ended it, or -1 when it has not ended in time
// (it is then killed).
int WaitForEnd(testsupport::Child& child) { return child.Wait(30s).ShellStatus(); }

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
    testsupport::Child child =
        Start({payload, "-d", "-o", dest}, Sink::kDiscard, dir / "errors.txt");
    ASSERT_TRUE(child.Started()) << child.Failure();
    const std::string partial = dest + "/B_LARGE.BIN";
    // Stopped the moment the large file has its first bytes, so that the signal cannot
    // come after its end; the signal waits until the payload runs on. The looks are a
    // tenth of a millisecond apart: the large file takes only a fraction of a second.
    const bool mid_file =
        testsupport::WaitUntil([&] { return SizeOrZero(partial) > 0; }, 30s, 100us);
    child.Signal(SIGSTOP);
    const bool partial_then = SizeOrZero(partial) < large.size();
    child.Signal(signal_number);
    child.Signal(SIGCONT);
    const int status = WaitForEnd(child);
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
  testsupport::Child child = Start(args, Sink::kClosedPipe, dir / "errors.txt");
  EXPECT_TRUE(child.Started()) << child.Failure();
  return WaitForEnd(child);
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
  ASSERT_TRUE(testsupport::Succeeded(platform::FormatFat12(image, format), error)) << error;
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
