// A distribution built here, and one of its payloads, run in an empty root: a directory
// holding only the program file, /proc and the terminal's device. Both programs are
// static, so they need no C library, loader or configuration file from the system.
// Needs the right to make a mount namespace and to chroot (root in CI); skipped with the
// reason elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "payload/payload_writer.h"
#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kDescription = R"(ExeName = "rootless"
Version = "ROOT01"
ProductTitle = "Empty Root Test"
LongDescription = "A distribution started where there is no C library"
CopyrightLine = "(C) Test"
DateCode = "3535"
LangCode = "US"
HDDCopy = true
DftDstPath = "C:\\SOFT"

[[Disk]]
FileName = "DISK1.EXE"
DstSubDir = ""
Title = "Disk one"
Files = "disk1"
)";

// Statuses of a child whose empty root could not be set up.
constexpr int kNoNamespace = 200;
constexpr int kNoProc = 201;
constexpr int kNoTerminal = 202;
constexpr int kNoChroot = 203;

std::string SetupFailure(int status) {
  switch (status) {
    case kNoNamespace:
      return "making a mount namespace is not permitted here";
    case kNoProc:
      return "mounting /proc is not permitted here";
    case kNoTerminal:
      return "binding the terminal's device is not permitted here";
    case kNoChroot:
      return "chroot is not permitted here";
    default:
      return "";
  }
}

// In a child process: a private mount namespace, /proc and (when `terminal` is given,
// the device of standard input) mounted inside `root`, then chroot into it. 0 or one of
// the statuses above. The mounts go away with the child's namespace.
int EnterEmptyRoot(const std::string& root, bool terminal) {
  if (unshare(CLONE_NEWNS) != 0) return kNoNamespace;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoNamespace;
  if (mount("proc", (root + "/proc").c_str(), "proc", 0, nullptr) != 0) return kNoProc;
  if (terminal) {
    const char* device = ttyname(0);
    if (device == nullptr) return kNoTerminal;
    const std::string inside = root + device;
    std::error_code ec;
    fs::create_directories(fs::path(inside).parent_path(), ec);
    const int placeholder = ::open(inside.c_str(), O_WRONLY | O_CREAT, 0600);
    if (placeholder < 0) return kNoTerminal;
    ::close(placeholder);
    if (mount(device, inside.c_str(), nullptr, MS_BIND, nullptr) != 0) return kNoTerminal;
  }
  if (chroot(root.c_str()) != 0 || chdir("/") != 0) return kNoChroot;
  return 0;
}

// Runs `program` with `args` inside the empty root, without a terminal: its status.
int RunInEmptyRoot(const std::string& root, const std::vector<std::string>& args) {
  testsupport::ChildSetup setup;
  setup.environment = std::vector<std::string>{};
  setup.before_start = [&root] { return EnterEmptyRoot(root, false); };
  return testsupport::Child::Start(
             args, {"", testsupport::Sink::kInherit, testsupport::Sink::kInherit}, setup)
      .Wait()
      .ShellStatus();
}

class EmptyRootTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp{"emptyroot"};
  std::string root = tmp.MakeDir("root");
  std::string program = tmp / "ROOTLESS.EXE";

  void SetUp() override {
    std::string missing;
    ASSERT_TRUE(e2e::ProgramsBuilt({"quenby", "quenby-pack", "quenby-sfx"}, missing))
        << missing << " is not built";
    if (geteuid() != 0) GTEST_SKIP() << "an empty root needs root (chroot and mounts)";
    tmp.MakeDir("root/proc");
    tmp.WriteFile("src/disk1/README.TXT", "read me\r\n");
    tmp.WriteFile("src/disk1/SUB/DATA.BIN", testsupport::NoiseBytes(100000, 3));
    ASSERT_NO_FATAL_FAILURE(e2e::Pack(tmp, kDescription, program));
  }
};

TEST_F(EmptyRootTest, APayloadExtractsInsideIt) {
  // The disk's payload as the builder makes it.
  std::string error;
  ASSERT_TRUE(payload::WritePayload(pty::BinPath("quenby-sfx"), tmp / "src/disk1",
                                    root + "/DISK1.EXE", error))
      << error;
  const int status = RunInEmptyRoot(root, {"/DISK1.EXE", "-d", "-o", "/out"});
  if (const std::string why = SetupFailure(status); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(status, 0);
  EXPECT_EQ(testsupport::ReadFile(root + "/out/README.TXT"), "read me\r\n");
  EXPECT_EQ(testsupport::ReadFile(root + "/out/SUB/DATA.BIN"), testsupport::NoiseBytes(100000, 3));
}

// The whole run inside the root: notice, licence, menu and a hard disk copy, whose payload
// the runtime writes to its work directory and starts there.
TEST_F(EmptyRootTest, TheDistributionCopiesToTheHardDiskInsideIt) {
  fs::copy_file(program, root + "/ROOTLESS.EXE");
  fs::permissions(root + "/ROOTLESS.EXE", fs::perms(0755));
  // Whether this machine lets us make the root at all.
  const int probe = RunInEmptyRoot(root, {"/nothing"});
  if (const std::string why = SetupFailure(probe); !why.empty()) GTEST_SKIP() << why;

  const std::string inside = root;
  pty::PtySession session;
  ASSERT_TRUE(session.StartFunction([inside] {
    const int entered = EnterEmptyRoot(inside, true);
    if (entered != 0) return entered;
    char arg0[] = "/ROOTLESS.EXE";
    char* argv[] = {arg0, nullptr};
    char term[] = "TERM=xterm-256color";
    char drive[] = "DERVANTO_DRIVE_C=/";
    char current[] = "DERVANTO_CURRENT_DRIVE=C";
    char* environment[] = {term, drive, current, nullptr};
    execve(argv[0], argv, environment);
    return 127;
  })) << session.Error();
  ASSERT_TRUE(session.WaitForText("the distribution program \"ROOTLESS.EXE\""))
      << session.Failure();
  ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
  ASSERT_NO_FATAL_FAILURE(e2e::StartCopyIntoNewFolder(session));
  ASSERT_TRUE(session.WaitForText("The software has been successfully copied", 60s))
      << session.Failure();
  session.SendKey(pty::Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
  EXPECT_EQ(testsupport::ReadFile(root + "/SOFT/README.TXT"), "read me\r\n");
  EXPECT_EQ(testsupport::ReadFile(root + "/SOFT/SUB/DATA.BIN"), testsupport::NoiseBytes(100000, 3));
  EXPECT_TRUE(e2e::WorkDirectories(root).empty()) << "the work directory was left behind";
}

}  // namespace
