// Child programs: exit statuses, start failures, the PATH search, redirection, and the
// replacement of the running program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::EnvScope;
using testsupport::ReadFile;
using testsupport::TempDir;

// Drive C over a directory of small shell scripts; PATH limited to the system's.
class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() {
    root_.WriteFile("EXIT7.SH", "#!/bin/sh\nexit 7\n", 0755);
    root_.WriteFile("ARGS.SH",
                    "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$DERVANTO_DRIVE_C/args.out\"\n",
                    0755);
    root_.WriteFile("KILLED.SH", "#!/bin/sh\nkill -TERM $$\nsleep 5\n", 0755);
    root_.WriteFile("PLAIN.TXT", "#!/bin/sh\nexit 0\n", 0644);
    root_.WriteFile("GARBAGE.EXE", std::string("\x01\x02\x03garbage\x00\xff", 12), 0755);
  }

  int Run(std::vector<std::string> args) {
    failure_ = {};
    return platform::RunChild(args, &failure_);
  }

  platform::Result failure_;  // why the last Run could not start its program

  TempDir root_{"process"};
  EnvScope drive_c_{"DERVANTO_DRIVE_C", root_.path()};
  EnvScope current_{"DERVANTO_CURRENT_DRIVE", std::nullopt};
  EnvScope path_{"PATH", "/usr/bin:/bin"};
};

TEST_F(ProcessTest, ExitStatusArgumentsAndSignals) {
  platform::HeadlessDevice device;
  EXPECT_EQ(Run({"C:\\EXIT7.SH"}), 7);
  EXPECT_EQ(Run({"c:\\exit7.sh"}), 7);  // found through the drive table, any case
  EXPECT_EQ(device.Suspends(), 2);      // the console steps aside for every child

  EXPECT_EQ(Run({"C:\\ARGS.SH", "-d", "-o", "A:\\ with space; $(x)"}), 0);
  EXPECT_EQ(ReadFile(root_ / "args.out"), root_.path() + "/ARGS.SH|-d|-o|A:\\ with space; $(x)|");

  EXPECT_EQ(Run({"C:\\KILLED.SH"}), 128 + SIGTERM);
  EXPECT_EQ(Run({"true"}), 0);
  EXPECT_EQ(Run({"false"}), 1);
}

TEST_F(ProcessTest, StartFailuresGiveMinusOneWithTheReason) {
  platform::HeadlessDevice device;
  struct Case {
    std::vector<std::string> args;
    int error;
  } cases[] = {
      {{"C:\\MISSING.EXE", "-d"}, ENOENT},
      {{"C:\\NO\\SUCH\\DIR\\X.EXE"}, ENOENT},
      {{"dervanto-no-such-program"}, ENOENT},
      {{"Q:\\X.EXE"}, ENOENT},         // an unmapped drive
      {{"C:\\PLAIN.TXT"}, ENOEXEC},    // not executable
      {{"C:\\GARBAGE.EXE"}, ENOEXEC},  // executable bit, no program inside
      {{"C:\\"}, ENOEXEC},             // a directory
      {{}, ENOENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), -1) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(failure_.code, c.error) << (c.args.empty() ? "(none)" : c.args[0]);
  }
  // An argument the kernel will not take.
  EXPECT_EQ(Run({"true", std::string(300000, 'x')}), -1);
  EXPECT_EQ(failure_.code, E2BIG);
}

TEST_F(ProcessTest, BareNamesAreSearchedInPathOnlyNeverInTheCurrentDirectory) {
  root_.WriteFile("here/planted", "#!/bin/sh\nexit 9\n", 0755);
  root_.WriteFile("bin/FORMAT.COM", "#!/bin/sh\nexit 4\n", 0755);
  root_.WriteFile("noexec/tool", "#!/bin/sh\nexit 0\n", 0644);
  testsupport::CwdScope in(root_ / "here");
  {
    EnvScope path{"PATH", ":.:here:/usr/bin:/bin:"};  // empty and relative entries ignored
    EXPECT_EQ(Run({"planted"}), -1);
    EXPECT_EQ(failure_.code, ENOENT);
  }
  {
    EnvScope path{"PATH", root_ / "noexec:" + root_ / "bin:/bin"};
    EXPECT_EQ(Run({"FORMAT.COM"}), 4);
    EXPECT_EQ(Run({"format.com"}), 4);  // DOS names in any case
    EXPECT_EQ(Run({"tool"}), -1);       // found, but cannot run
    EXPECT_EQ(failure_.code, ENOEXEC);
  }
}

TEST_F(ProcessTest, RedirectedStandardInputOutputAndError) {
  platform::HeadlessDevice device;
  const std::string input = root_.WriteFile("~TMP1", "\r\nn\r\n");
  const std::string output = root_ / "out.txt";
  struct stat before_in {
  }, before_out{}, after_in{}, after_out{};
  ::fstat(0, &before_in);
  ::fstat(1, &before_out);

  platform::Result failure;
  EXPECT_EQ(platform::RunRedirected(input, output, {"cat"}, &failure), 0);
  EXPECT_TRUE(failure.Ok());
  EXPECT_EQ(ReadFile(output), "\r\nn\r\n");

  // Standard error goes where the output goes, in the order written.
  EXPECT_EQ(
      platform::RunRedirected(input, output, {"sh", "-c", "echo out; echo err >&2; echo end"}), 0);
  EXPECT_EQ(ReadFile(output), "out\nerr\nend\n");

  // The null device as output, in any case.
  EXPECT_EQ(platform::RunRedirected(input, "NUL", {"cat"}), 0);
  EXPECT_EQ(platform::RunRedirected("nul", output, {"cat"}), 0);
  EXPECT_EQ(ReadFile(output), "");

  EXPECT_EQ(platform::RunRedirected(input, "NUL", {"dervanto-no-such-program"}, &failure), -1);
  EXPECT_EQ(failure.code, ENOENT);
  failure = {};
  EXPECT_EQ(platform::RunRedirected(root_ / "missing-input", "NUL", {"cat"}, &failure), -1);
  EXPECT_NE(failure.code, 0);

  // This program's own standard handles are as they were.
  ::fstat(0, &after_in);
  ::fstat(1, &after_out);
  EXPECT_EQ(before_in.st_ino, after_in.st_ino);
  EXPECT_EQ(before_out.st_ino, after_out.st_ino);
  EXPECT_EQ(device.Suspends(), 4);  // only the programs that were found and started
}

TEST_F(ProcessTest, ReplaceProgramRunsTheProgramInPlaceOrFails) {
  const testsupport::ChildEnd replaced = testsupport::RunInChild([] {
    (void)platform::ReplaceProgram({"C:\\EXIT7.SH"});  // returns only on failure
    return 99;
  });
  ASSERT_TRUE(replaced.ended && replaced.exited) << replaced.failure;
  EXPECT_EQ(replaced.code, 7);

  platform::HeadlessDevice device;
  platform::Result failure;
  EXPECT_EQ(platform::ReplaceProgram({"C:\\INSTALL.EXE"}, &failure), -1);
  EXPECT_EQ(failure.code, ENOENT);
  EXPECT_EQ(platform::ReplaceProgram({"C:\\PLAIN.TXT"}, &failure), -1);
  EXPECT_EQ(failure.code, ENOEXEC);
}

}  // namespace
