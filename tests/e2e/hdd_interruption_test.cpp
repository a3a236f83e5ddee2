// Ctrl+C typed during a hard disk copy, and each terminating signal sent to the program,
// while a real payload writes a large file: the payload removes the file it was writing, so
// no truncated file is left in the destination.
#include <gtest/gtest.h>
#include <signal.h>

#include <dirent.h>

#include <filesystem>
#include <span>
#include <string>

#include "payload/crc32.h"
#include "payload/payload_format.h"
#include "payload/payload_trailer.h"
#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/payload_bytes.h"
#include "tests/support/tar_gz_maker.h"
#include "tests/support/temp_dir.h"
#include "tests/support/terminating_signals.h"

namespace {

namespace fs = std::filesystem;
using pty::Key;
using namespace std::chrono_literals;

const char* const kDescription = R"(ExeName = "hddtest1"
HDDCopy = true
DftDstPath = "C:\\SOFT"

[[Disk]]
FileName = "DISK1.EXE"
Payload = "../payload/DISK1.EXE"
)";

constexpr std::size_t kLargeBytes = 256u << 20;

// The process whose parent is `parent` (the payload the program runs), or 0.
pid_t ChildOf(pid_t parent) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = testsupport::ReadFile(entry.path() / "stat");
    if (!stat) continue;
    // pid (comm) state ppid ...
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) continue;
    if (std::stoi(stat->substr(close + 4)) == parent) return std::stoi(name);
  }
  return 0;
}

class HddInterruptionTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp{"hddint"};
  std::string drive_c = tmp.MakeDir("c");
  std::string program = tmp / "HDDTEST1.EXE";

  void SetUp() override {
    std::string missing;
    ASSERT_TRUE(e2e::ProgramsBuilt({"quenby", "quenby-pack", "quenby-sfx"}, missing))
        << missing << " is not built";
    // A small file first, then zeros that pack small and take a while to write.
    tartest::TarEntry first;
    first.name = "A_FIRST.TXT";
    first.data = "finished before the interruption";
    tartest::TarEntry large;
    large.name = "B_LARGE.BIN";
    large.data.assign(kLargeBytes, '\0');
    const std::string archive = tartest::MakeTarGz({first, large});
    const std::string stub = testsupport::ReadFile(pty::BinPath("quenby-sfx")).value_or("");
    ASSERT_FALSE(stub.empty());
    const std::string payload = testsupport::PayloadBytes(stub, archive);
    tmp.WriteFile("payload/DISK1.EXE", payload, 0755);
    ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, kDescription, program));
  }

  // Through the menu and the path dialog until the payload writes the large file; the
  // payload is then stopped there, mid-file, so that the interruption cannot come late.
  void ReachTheLargeFile(pty::PtySession& session) {
    ASSERT_TRUE(session.Start(
        {.argv = {program},
         .environment = {{"DERVANTO_DRIVE_C", drive_c}, {"DERVANTO_CURRENT_DRIVE", "C"}},
         .directory = drive_c}))
        << session.Error();
    ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
    ASSERT_NO_FATAL_FAILURE(e2e::StartCopyIntoNewFolder(session));
    // The payload is found, then stopped the moment the large file has its first bytes:
    // a tight loop of its own, since writing the file takes only a fraction of a second.
    const auto until = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the large file never appeared";
      if (payload_ == 0) payload_ = ChildOf(session.Pid());
      std::error_code ec;
      if (payload_ != 0 && fs::file_size(Large(), ec) > 0 && !ec) {
        ASSERT_EQ(kill(payload_, SIGSTOP), 0);
        break;
      }
    }
    ASSERT_TRUE(session.WaitFor([&] { return Stopped(payload_); }, "the payload stopped"))
        << session.Failure();
    std::error_code ec;
    ASSERT_LT(fs::file_size(Large(), ec), kLargeBytes) << "the large file was already complete";
  }

  // Lets the stopped payload take the signal that is waiting for it.
  void ResumePayload() { kill(payload_, SIGCONT); }

  // Whether `signal_number` waits for the process (its pending set in /proc).
  static bool SignalPending(pid_t pid, int signal_number) {
    const auto status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
    if (!status) return false;
    const std::size_t at = status->find("ShdPnd:");
    if (at == std::string::npos) return false;
    const unsigned long long pending = std::stoull(status->substr(at + 7), nullptr, 16);
    return (pending >> (signal_number - 1)) & 1;
  }

  static bool Stopped(pid_t pid) {
    const auto stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat ? stat->rfind(')') : std::string::npos;
    return close != std::string::npos && (*stat)[close + 2] == 'T';
  }

  std::string Large() const { return drive_c + "/SOFT/B_LARGE.BIN"; }
  std::string First() const { return drive_c + "/SOFT/A_FIRST.TXT"; }

  pid_t payload_ = 0;
};

TEST_F(HddInterruptionTest, CtrlCDuringTheCopyLeavesNoTruncatedFile) {
  pty::PtySession session;
  ASSERT_NO_FATAL_FAILURE(ReachTheLargeFile(session));
  session.SendKey(Key::kCtrlC);
  ASSERT_TRUE(session.WaitFor([&] { return SignalPending(payload_, SIGINT); }, "the interrupt"))
      << session.Failure();
  ResumePayload();
  // The payload ends on the interrupt; the program reports the failed extraction.
  ASSERT_TRUE(session.WaitForText("An error occured during the file extraction.", 30s))
      << session.Failure();
  EXPECT_FALSE(fs::exists(Large()));
  EXPECT_EQ(testsupport::ReadFile(First()), "finished before the interruption");
}

// Each signal reaches the payload as one it handles (see ChildEndSignal), the program waits
// for it to remove its file, then cleans up and ends with 128 + its own signal.
TEST_F(HddInterruptionTest, EveryTerminatingSignalDuringTheCopyLeavesNoTruncatedFile) {
  for (const int signal_number : testsupport::kTerminatingSignals) {
    SCOPED_TRACE(sigabbrev_np(signal_number));
    fs::remove_all(drive_c + "/SOFT");
    payload_ = 0;
    pty::PtySession session;
    ASSERT_NO_FATAL_FAILURE(ReachTheLargeFile(session));
    session.Signal(signal_number);
    const int passed_on = testsupport::ChildEndSignal(signal_number);
    ASSERT_TRUE(session.WaitFor([&] { return SignalPending(payload_, passed_on); }, "the signal"))
        << session.Failure();
    ResumePayload();
    EXPECT_EQ(session.WaitForExit(30s), 128 + signal_number) << session.Failure();
    EXPECT_FALSE(fs::exists(Large()));
    EXPECT_EQ(testsupport::ReadFile(First()), "finished before the interruption");
    EXPECT_TRUE(e2e::WorkDirectories(drive_c).empty());
  }
}

}  // namespace
