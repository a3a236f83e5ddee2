// The run flow of the real program in a pseudo-terminal: the data file failures with their
// exit statuses, the way through notice, agreement and menu, the exit question on each
// screen, the closing line, termination signals, and a start without a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pty::Key;

class FlowE2eTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp{"flowe2e"};
  std::string drive_c = tmp.MakeDir("c");
  std::string floppy = tmp / "A.img";

  void SetUp() override {
    ASSERT_TRUE(fs::exists(testsupport::RuntimePath())) << "quenby is not built";
  }

  // A program file: the real runtime followed by the data file of `recipe`.
  std::string MakeProgram(const testsupport::DataFileRecipe& recipe,
                          const std::string& name = "TESTDIST.EXE") {
    const std::string path = tmp / name;
    std::string error;
    EXPECT_TRUE(testsupport::WriteProgramFile(path, recipe, error, testsupport::RuntimePath()))
        << error;
    return path;
  }

  // The program starts from a shell that has written a line before it, as in a real
  // terminal: its screen must not come back under the program's last words.
  bool Start(pty::PtySession& session, const std::string& program, int rows = 25,
             bool job_control = false, bool shell_takes_terminal_at_stop = false) {
    return session.Start(
        {.argv = {"/bin/sh", "-c", std::string("echo ") + kEarlierLine + "; exec \"$0\"", program},
         .environment = {{"DERVANTO_DRIVE_C", drive_c},
                         {"DERVANTO_DRIVE_A", floppy},
                         {"DERVANTO_CURRENT_DRIVE", "C"}},
         .directory = drive_c,
         .rows = rows,
         .job_control = job_control,
         .shell_takes_terminal_at_stop = shell_takes_terminal_at_stop});
  }
  static constexpr const char* kEarlierLine = "Earlier shell output";

  std::vector<std::string> WorkDirectories() const { return e2e::WorkDirectories(drive_c); }

  void ReachLastPage(pty::PtySession& session) { e2e::ReachLicenceField(session); }
  void ReachMenu(pty::PtySession& session) { e2e::ReachMenu(session, "Accept"); }

  // Yes to the exit question: the exit routine ends the run with status 0.
  void ExitThroughTheQuestion(pty::PtySession& session) {
    ASSERT_TRUE(session.WaitForText("Do you want to exit now?")) << session.Failure();
    session.SendKey(Key::kEnter);
    EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
    ExpectClosingLine(session);
  }

  // Back in the user's screen, the cursor shown, the closing line the last output, alone
  // at the top of a cleared screen.
  static void ExpectClosingLine(pty::PtySession& session) {
    EXPECT_FALSE(session.AlternateScreen());
    EXPECT_TRUE(session.CursorVisible());
    EXPECT_TRUE(session.CookedModes());
    EXPECT_TRUE(session.WaitForText(e2e::kThankYou)) << session.Failure();
    const std::string& output = session.Output();
    const std::string tail = std::string(e2e::kThankYou) + "\r\n";
    ASSERT_GE(output.size(), tail.size());
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
    EXPECT_EQ(session.RowText(1), e2e::kThankYou) << session.ScreenDump();
    for (int row = 2; row <= session.Rows(); ++row) {
      EXPECT_EQ(session.RowText(row), "") << "row " << row << "\n" << session.ScreenDump();
    }
  }

  // At the menu with the payloads unpacked: the floppy dialog left with Esc.
  void ReachMenuAfterUnpacking(pty::PtySession& session) {
    ASSERT_NO_FATAL_FAILURE(ReachMenu(session));
    session.SendKey(Key::kEnter);
    ASSERT_TRUE(session.WaitForText("The destination floppy disk drive 1.44 Mb is: (A/B)"))
        << session.Failure();
    session.SendKey(Key::kEsc);
    ASSERT_NO_FATAL_FAILURE(e2e::WaitForMenu(session));
    ASSERT_EQ(WorkDirectories().size(), 1u);
  }
};

TEST_F(FlowE2eTest, DataFileFailuresEndWithTheirStatus) {
  // The bare runtime carries no data file at all.
  {
    SCOPED_TRACE("no data file");
    pty::PtySession session;
    ASSERT_TRUE(Start(session, testsupport::RuntimePath())) << session.Error();
    ASSERT_TRUE(session.WaitForText("invalid signature:")) << session.Failure();
    EXPECT_TRUE(session.WaitForText("The data file is not valid:")) << session.Failure();
    EXPECT_TRUE(session.WaitForText("ERROR")) << session.Failure();
    session.SendKey(Key::kEnter);
    EXPECT_EQ(session.WaitForExit(), 2) << session.Failure();
    ExpectClosingLine(session);
  }

  struct Case {
    const char* name;
    testsupport::DataFileRecipe recipe;
    int status;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  {
    auto recipe = testsupport::OneDiskRecipe();
    recipe.trailer_signature = "EXO1";
    cases.push_back({"trailer signature",
                     recipe,
                     2,
                     {"The data file is not valid:", "invalid signature:", "PATH."}});
  }
  {
    auto recipe = testsupport::OneDiskRecipe();
    recipe.trailer_signature = "ex01";  // valid in any case, but not the same bytes as the lead
    cases.push_back({"cross match",
                     recipe,
                     3,
                     {"The data file is not valid:", "signature Cross Match failed:", "PATH."}});
  }
  {
    auto recipe = testsupport::OneDiskRecipe();
    recipe.disks.push_back(recipe.disks[0]);
    recipe.disks[1].FileName = "DISK2.EXE";
    recipe.disks[1].disk_id = 3;
    cases.push_back(
        {"disk number", recipe, 5, {"The data file is not valid:", "bad disk ID 2: 3."}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = MakeProgram(c.recipe);
    pty::PtySession session;
    ASSERT_TRUE(Start(session, program)) << session.Error();
    ASSERT_TRUE(session.WaitForText("ERROR")) << session.Failure();
    for (std::string line : c.lines) {
      if (line.rfind("PATH", 0) == 0) line = program + line.substr(4);
      EXPECT_TRUE(session.WaitForText(line)) << session.Failure();
    }
    session.SendKey(Key::kEnter);
    EXPECT_EQ(session.WaitForExit(), c.status) << session.Failure();
    ExpectClosingLine(session);
  }
}

TEST_F(FlowE2eTest, AnUnreadableProgramFileEndsWithStatusOne) {
  // Execute permission only; root reads any file, so the program then runs as nobody.
  const std::string program = MakeProgram(testsupport::OneDiskRecipe());
  ASSERT_EQ(::chmod(program.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(drive_c.c_str(), 0777), 0);
  std::vector<std::string> argv = {program};
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to drop root";
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", program};
  }
  pty::PtySession session;
  ASSERT_TRUE(session.Start(
      {.argv = argv, .environment = {{"DERVANTO_DRIVE_C", drive_c}}, .directory = drive_c}))
      << session.Error();
  ASSERT_TRUE(session.WaitForText("Unable to open file: " + program + ".")) << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 1) << session.Failure();
  ExpectClosingLine(session);
}

TEST_F(FlowE2eTest, NoticeAgreementMenuAndExit) {
  auto recipe = testsupport::OneDiskRecipe();
  recipe.ExeName = "lowname1";
  recipe.ProductTitle = "Flow 100% Test";
  const std::string program = MakeProgram(recipe);
  pty::PtySession session;
  ASSERT_TRUE(Start(session, program)) << session.Error();
  ASSERT_TRUE(session.WaitForText("LOWNAME1.EXE: 1 diskette(s)")) << session.Failure();
  EXPECT_TRUE(session.WaitForText("\"LOWNAME1.EXE\"")) << session.Failure();
  EXPECT_TRUE(session.RowText(2).find("Dervanto") != std::string::npos);
  EXPECT_TRUE(session.RowText(2).find("Version RB.00.47-2") != std::string::npos);
  // Only ENTER leaves the notice: had F3 asked the exit question, the ENTER after it would
  // have ended the program instead of reaching the agreement.
  session.SendKey(Key::kEsc);
  session.SendKey(Key::kF3);
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Flow 100% Test - LICENSE AGREEMENT")) << session.Failure();
  for (int page = 2; page <= 4; ++page) session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Page 4/4")) << session.Failure();
  ASSERT_TRUE(session.WaitForText("[      ]")) << session.Failure();
  session.SendText("aCcEpT");
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("You will need 1 disk(s) of 1.44 Mb to create the whole set."))
      << session.Failure();
  EXPECT_TRUE(session.WaitForText("Extract to hard disk")) << session.Failure();
  // The exit item asks first; No goes back to the menu.
  session.SendKey(Key::kUp);
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Do you want to exit now?")) << session.Failure();
  session.SendKey(Key::kRight);
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForTextGone("Do you want to exit now?")) << session.Failure();
  session.SendKey(Key::kEnter);
  ExitThroughTheQuestion(session);
  EXPECT_TRUE(WorkDirectories().empty());
}

TEST_F(FlowE2eTest, TheExitQuestionOnEveryScreen) {
  const std::string program = MakeProgram(testsupport::OneDiskRecipe());
  // Each case brings a fresh run to its screen and asks the exit question from there.
  const struct {
    const char* screen;
    std::function<void(pty::PtySession&)> ask;
  } cases[] = {
      {"agreement",
       [&](pty::PtySession& session) {
         ReachLastPage(session);
         session.SendKey(Key::kF3);
       }},
      {"menu, Esc",
       [&](pty::PtySession& session) {
         ReachMenu(session);
         session.SendKey(Key::kEsc);
       }},
      {"floppy drive dialog, after unpacking",
       [&](pty::PtySession& session) {
         ReachMenu(session);
         session.SendKey(Key::kEnter);
         ASSERT_TRUE(session.WaitForText("The destination floppy disk drive 1.44 Mb is: (A/B)"))
             << session.Failure();
         EXPECT_EQ(WorkDirectories().size(), 1u);
         session.SendKey(Key::kF3);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    pty::PtySession session;
    ASSERT_TRUE(Start(session, program)) << session.Error();
    ASSERT_NO_FATAL_FAILURE(c.ask(session));
    ExitThroughTheQuestion(session);
    EXPECT_TRUE(WorkDirectories().empty());
  }
}

// Every signal that ends a process, sent from outside at the menu: the clean-up runs, the
// terminal is the shell's again, and the status says which signal it was.
TEST_F(FlowE2eTest, EveryTerminatingSignalAtTheMenuCleansUp) {
  const std::string program = MakeProgram(testsupport::OneDiskRecipe());
  const struct {
    int signal_number;
    int second;  // sent once the first's clean-up shows its window; 0 for none
  } cases[] = {
      {SIGINT, 0},    {SIGQUIT, 0}, {SIGTERM, 0},      {SIGHUP, 0},  {SIGPIPE, 0},
      {SIGALRM, 0},   {SIGUSR1, 0}, {SIGUSR2, 0},      {SIGXCPU, 0}, {SIGXFSZ, 0},
      {SIGVTALRM, 0}, {SIGPROF, 0}, {SIGTERM, SIGINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.second != 0 ? " twice" : ""));
    pty::PtySession session;
    ASSERT_TRUE(Start(session, program)) << session.Error();
    ASSERT_NO_FATAL_FAILURE(ReachMenuAfterUnpacking(session));
    session.Signal(c.signal_number);
    if (c.second != 0) {
      ASSERT_TRUE(session.WaitFor(
          [&] { return session.Output().find("Removing temporary files") != std::string::npos; },
          "the clean-up"))
          << session.Failure();
      session.Signal(c.second);
    }
    EXPECT_EQ(session.WaitForExit(), 128 + c.signal_number) << session.Failure();
    EXPECT_TRUE(WorkDirectories().empty());
    EXPECT_FALSE(session.AlternateScreen());
    EXPECT_TRUE(session.CursorVisible());
    EXPECT_TRUE(session.CookedModes()) << "icanon and echo are back";
    EXPECT_EQ(session.Output().find(e2e::kThankYou), std::string::npos);
  }
}

// Stopped at the menu, the program gives the terminal back as it found it; continued, it
// shows the same screen again and takes keys.
TEST_F(FlowE2eTest, StopAndContinueRestoreAndRepaint) {
  const std::string program = MakeProgram(testsupport::OneDiskRecipe());
  pty::PtySession session;
  ASSERT_TRUE(Start(session, program, 25, /*job_control=*/true)) << session.Error();
  ASSERT_NO_FATAL_FAILURE(ReachMenuAfterUnpacking(session));
  const std::string before = session.ScreenDump();

  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped()) << session.Failure();
  session.Pump();
  EXPECT_FALSE(session.AlternateScreen());
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.CookedModes());
  EXPECT_TRUE(session.WaitForText(kEarlierLine)) << session.Failure();

  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitFor([&] { return session.ScreenDump() == before; }, "the menu again"))
      << "before:\n"
      << before << session.Failure();
  EXPECT_FALSE(session.CookedModes());
  session.SendKey(Key::kF3);
  ExitThroughTheQuestion(session);
  EXPECT_TRUE(WorkDirectories().empty());
}

// Stopped, then ended as a shell's kill %1 ends a job (TERM, then CONT) while the shell has
// the terminal: the program cleans up and ends without touching the shell's terminal.
TEST_F(FlowE2eTest, EndedWhileStoppedItCleansUpAndLeavesTheShellsTerminalAlone) {
  const std::string program = MakeProgram(testsupport::OneDiskRecipe());
  pty::PtySession session;
  ASSERT_TRUE(Start(session, program, 25, /*job_control=*/true,
                    /*shell_takes_terminal_at_stop=*/true))
      << session.Error();
  ASSERT_NO_FATAL_FAILURE(ReachMenuAfterUnpacking(session));
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitForStopped()) << session.Failure();
  ASSERT_TRUE(session.WaitForText(kEarlierLine)) << session.Failure();
  const std::size_t written_before = session.Output().size();

  ::kill(-session.Pid(), SIGTERM);
  ::kill(-session.Pid(), SIGCONT);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM) << session.Failure();
  EXPECT_TRUE(WorkDirectories().empty());
  EXPECT_EQ(session.Output().size(), written_before) << "written over the shell's screen";
  EXPECT_TRUE(session.CookedModes());
  EXPECT_FALSE(session.AlternateScreen());
}

// 80 x 24 is a common default: the message there says how to leave, and its keys end the
// program as the exit question's Yes does.
TEST_F(FlowE2eTest, ATooSmallWindowCanBeLeft) {
  const std::string program = MakeProgram(testsupport::OneDiskRecipe());
  const struct {
    const char* name;
    Key key;
    bool after_unpacking;  // made small at the menu, the payloads unpacked
  } cases[] = {
      {"Esc", Key::kEsc, false},
      {"F3", Key::kF3, false},
      {"Ctrl+C", Key::kCtrlC, false},
      {"Esc after unpacking", Key::kEsc, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty::PtySession session;
    ASSERT_TRUE(Start(session, program, c.after_unpacking ? 25 : 24)) << session.Error();
    if (c.after_unpacking) {
      ASSERT_NO_FATAL_FAILURE(ReachMenuAfterUnpacking(session));
      session.Resize(24, 80);
    }
    ASSERT_TRUE(session.WaitForText("this one is 80 x 24.")) << session.Failure();
    ASSERT_TRUE(session.WaitForText("press Esc to leave.")) << session.Failure();
    session.SendKey(c.key);
    EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
    ExpectClosingLine(session);
    EXPECT_TRUE(WorkDirectories().empty());
  }
}

// Under a fatal report the small window's way out keeps the report's status, the one its
// ENTER gives at 80 x 25.
TEST_F(FlowE2eTest, ATooSmallWindowLeftUnderAFatalReportKeepsItsStatus) {
  auto recipe = testsupport::OneDiskRecipe();
  recipe.trailer_signature = "EXO1";
  const std::string program = MakeProgram(recipe);
  const struct {
    const char* name;
    Key key;
  } cases[] = {{"Esc", Key::kEsc}, {"F3", Key::kF3}, {"Ctrl+C", Key::kCtrlC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty::PtySession session;
    ASSERT_TRUE(Start(session, program, 24)) << session.Error();
    ASSERT_TRUE(session.WaitForText("press Esc to leave.")) << session.Failure();
    session.SendKey(c.key);
    EXPECT_EQ(session.WaitForExit(), 2) << session.Failure();
    ExpectClosingLine(session);
  }
}

// Two copies of one distribution started at the same moment on one drive: each makes a
// work directory of its own and removes only its own.
TEST_F(FlowE2eTest, TwoRunsOnOneDriveKeepTheirWorkDirectoriesApart) {
  auto recipe = testsupport::OneDiskRecipe();
  const std::string program = MakeProgram(recipe);
  pty::PtySession first, second;
  ASSERT_TRUE(Start(first, program)) << first.Error();
  ASSERT_TRUE(Start(second, program)) << second.Error();
  ASSERT_NO_FATAL_FAILURE(ReachMenu(first));
  ASSERT_NO_FATAL_FAILURE(ReachMenu(second));
  first.SendKey(Key::kEnter);
  second.SendKey(Key::kEnter);
  for (pty::PtySession* session : {&first, &second}) {
    ASSERT_TRUE(session->WaitForText("The destination floppy disk drive 1.44 Mb is: (A/B)"))
        << session->Failure();
  }
  std::vector<std::string> made = WorkDirectories();
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"~TMP0000", "~TMP0001"}));
  for (const std::string& name : made) {
    const auto written =
        testsupport::ReadFile(drive_c + "/" + name + "/" + recipe.disks[0].FileName);
    ASSERT_TRUE(written.has_value()) << name;
    EXPECT_TRUE(
        std::equal(written->begin(), written->end(), recipe.disks[0].payload.begin(),
                   recipe.disks[0].payload.end(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        << name;
  }
  // The first run's end leaves the second run's payloads in place.
  first.SendKey(Key::kF3);
  ExitThroughTheQuestion(first);
  EXPECT_EQ(WorkDirectories().size(), 1u);
  second.SendKey(Key::kF3);
  ExitThroughTheQuestion(second);
  EXPECT_TRUE(WorkDirectories().empty());
}

TEST(FlowE2eNoTerminal, OneLineOnStandardErrorAndStatusOne) {
  const std::string program = testsupport::RuntimePath();
  ASSERT_TRUE(fs::exists(program)) << "quenby is not built";
  const testsupport::ProgramRun run = testsupport::RunProgram(
      {program}, {"/dev/null", testsupport::Sink::kCapture, testsupport::Sink::kCapture});
  ASSERT_GE(run.status, 0) << run.failure;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quenby: standard input is not a terminal\n");
}

}  // namespace
