// The terminal backend end to end: quenby-showcase in a pseudo-terminal, seen through a
// real terminal emulator.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <termios.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/screen.h"
#include "platform/terminal.h"
#include "termcodec/keys.h"
#include "tests/e2e/harness/pty_session.h"
#include "tests/support/run_program.h"

namespace {

using pty::Key;
using pty::PtySession;

constexpr int kGreen = 2, kBlack = 0, kBlue = 4, kRed = 1, kLightGrey = 7;  // ANSI numbers
constexpr int kMenuRow = 12;
constexpr int kItemColumn = 31;  // the ► of each centred menu item
constexpr const char* kTitle = "Dervanto console showcase";

bool Highlighted(const PtySession& session, int row) {
  const pty::CellColors colors = session.ColorsAt(row, kItemColumn);
  return colors.foreground == kBlack && colors.background == kGreen;
}

// The row of the one highlighted item, 0 when none or several are.
int HighlightedRow(const PtySession& session) {
  int found = 0;
  for (int row = kMenuRow; row < kMenuRow + 4; ++row) {
    if (Highlighted(session, row)) {
      if (found != 0) return 0;
      found = row;
    }
  }
  return found;
}

class Showcase : public testing::Test {
 protected:
  void Launch(int rows = 25, int columns = 80) {
    pty::LaunchOptions options;
    options.argv = {pty::BinPath("quenby-showcase")};
    options.rows = rows;
    options.columns = columns;
    ASSERT_TRUE(session.Start(options)) << session.Error();
  }
  void LaunchAndWaitForMenu() {
    Launch();
    ASSERT_TRUE(session.WaitForText(kTitle)) << session.Failure();
    ASSERT_TRUE(session.WaitFor([&] { return HighlightedRow(session) == kMenuRow; },
                                "the first item highlighted"))
        << session.Failure();
  }
  bool WaitForHighlight(int row) {
    return session.WaitFor([&] { return HighlightedRow(session) == row; },
                           "the highlight on row " + std::to_string(row));
  }

  PtySession session;
};

TEST_F(Showcase, DrawsFramesArrowsAndColours) {
  LaunchAndWaitForMenu();
  EXPECT_TRUE(session.AlternateScreen());
  EXPECT_FALSE(session.CursorVisible());
  EXPECT_FALSE(session.CookedModes()) << "raw mode while running";

  // The double frame of a full screen, its title rule and key-help rule.
  const struct {
    int row, column;
    const char* glyph;
  } cells[] = {
      {1, 2, "╔"},         {1, 3, "═"},  {1, 79, "╗"},  {2, 2, "║"},
      {3, 2, "╠"},         {3, 79, "╣"}, {23, 2, "╟"},  {23, 40, "─"},
      {23, 79, "╢"},       {25, 2, "╚"}, {25, 79, "╝"}, {1, 1, " "},
      {1, 80, " "},        {24, 5, "↑"}, {24, 6, "↓"},  {kMenuRow, kItemColumn, "►"},
      {kMenuRow, 48, "◄"}, {4, 7, "┌"},  {9, 73, "┘"},
  };
  // The screen comes in one write, which the terminal may read in pieces: wait for all.
  session.WaitFor(
      [&] {
        for (const auto& c : cells) {
          if (session.CellText(c.row, c.column) != c.glyph) return false;
        }
        return true;
      },
      "the whole frame");
  for (const auto& c : cells) {
    EXPECT_EQ(session.CellText(c.row, c.column), c.glyph)
        << "row " << c.row << " column " << c.column;
  }

  // Green on black for the frame, swapped for the highlighted item, light grey on blue
  // (PC colour 1 is ANSI 4) for the information window.
  const struct {
    int row, column, foreground, background;
  } colors[] = {
      {1, 2, kGreen, kBlack},
      {kMenuRow, kItemColumn, kBlack, kGreen},
      {kMenuRow + 1, kItemColumn, kGreen, kBlack},
      {6, 10, kLightGrey, kBlue},
  };
  for (const auto& c : colors) {
    const pty::CellColors seen = session.ColorsAt(c.row, c.column);
    EXPECT_EQ(seen.foreground, c.foreground) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(seen.background, c.background) << "row " << c.row << " column " << c.column;
    EXPECT_FALSE(seen.blink);
  }
}

TEST_F(Showcase, MenuFollowsTheArrowsAndCtrlCDoesNotEndIt) {
  LaunchAndWaitForMenu();
  session.SendKey(Key::kDown);
  ASSERT_TRUE(WaitForHighlight(kMenuRow + 1)) << session.Failure();
  session.SendKey(Key::kUp);
  ASSERT_TRUE(WaitForHighlight(kMenuRow)) << session.Failure();
  session.SendKey(Key::kUp);  // wraps to the last item
  ASSERT_TRUE(WaitForHighlight(kMenuRow + 3)) << session.Failure();
  session.Send("\x1bOA");  // the same key in application mode
  ASSERT_TRUE(WaitForHighlight(kMenuRow + 2)) << session.Failure();
  session.SendKey(Key::kHome);
  ASSERT_TRUE(WaitForHighlight(kMenuRow)) << session.Failure();

  // Ctrl+C is a read that yields nothing: the menu is left, the showcase asks, and a
  // second Ctrl+C answers the question with "no".
  session.SendKey(Key::kCtrlC);
  ASSERT_TRUE(session.WaitForText("Do you want to leave the showcase?")) << session.Failure();
  session.SendKey(Key::kCtrlC);
  ASSERT_TRUE(session.WaitForTextGone("Do you want to leave")) << session.Failure();
  ASSERT_TRUE(WaitForHighlight(kMenuRow)) << session.Failure();
  EXPECT_TRUE(session.Running());

  session.SendKey(Key::kEsc);
  ASSERT_TRUE(session.WaitForText("Do you want to leave the showcase?")) << session.Failure();
  session.SendKey(Key::kEnter);
  EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
}

TEST_F(Showcase, DialogsLeaveTheScreenAsItWas) {
  LaunchAndWaitForMenu();
  const std::string row10 = session.RowText(10);
  session.SendText("e");  // the hotkey of "Error dialog" highlights it
  ASSERT_TRUE(WaitForHighlight(kMenuRow + 2)) << session.Failure();
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("This is how the program reports an error."))
      << session.Failure();
  // ShowError puts its frame on row 10, light grey on red (PC 4 is ANSI 1).
  EXPECT_EQ(session.ColorsAt(11, 30).background, kRed);
  EXPECT_EQ(session.ColorsAt(11, 30).foreground, kLightGrey);
  session.SendKey(Key::kEnter);
  ASSERT_TRUE(session.WaitForTextGone("reports an error")) << session.Failure();
  ASSERT_TRUE(session.WaitForRow(10, row10)) << session.Failure();
  EXPECT_TRUE(WaitForHighlight(kMenuRow + 2)) << session.Failure();
}

TEST_F(Showcase, SmallTerminalAsksForALargerOneAndRedrawsWhenResized) {
  Launch(24, 80);
  ASSERT_TRUE(session.WaitForText("needs a terminal of at least 80 x 25; this one is 80 x 24."))
      << session.Failure();
  EXPECT_TRUE(session.WaitForText("enlarge the window,")) << session.Failure();
  EXPECT_EQ(session.RowText(2).find(kTitle), std::string::npos);
  // Keys typed while the screen cannot be seen are dropped.
  session.SendKey(Key::kEnter);

  session.Resize(25, 80);
  ASSERT_TRUE(session.WaitForText(kTitle)) << session.Failure();
  ASSERT_TRUE(WaitForHighlight(kMenuRow)) << session.Failure();
  EXPECT_TRUE(session.WaitFor([&] { return session.CellText(25, 79) == "╝"; }, "the last row"))
      << session.Failure();
  EXPECT_EQ(session.RowText(1).find("enlarge"), std::string::npos);
  // Had the Enter typed while too small been taken, the message window would wait for
  // its own key and the highlight would not move.
  session.SendKey(Key::kDown);
  ASSERT_TRUE(WaitForHighlight(kMenuRow + 1)) << session.Failure();
  EXPECT_FALSE(session.WaitForText("A message window stays", std::chrono::milliseconds(0)));

  // Larger than needed: the screen at the top-left, nothing beyond it.
  session.Resize(30, 100);
  ASSERT_TRUE(session.WaitFor([&] { return session.CellText(25, 79) == "╝"; },
                              "the frame redrawn at the top-left"))
      << session.Failure();
  EXPECT_EQ(session.CellText(1, 2), "╔");
  EXPECT_EQ(session.RowText(26), "");
  EXPECT_EQ(session.RowText(1).size(), std::string(" ╔").size() + 76 * 3 + 3);
}

TEST_F(Showcase, TerminalIsRestoredOnEveryEnd) {
  const struct {
    const char* how;
    int signal_number;  // 0: leave through the menu's exit item
    int status;
  } ends[] = {
      {"exit item", 0, 0},
      {"SIGTERM", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", SIGHUP, 128 + SIGHUP},
      {"SIGSEGV", SIGSEGV, 128 + SIGSEGV},
      {"SIGABRT", SIGABRT, 128 + SIGABRT},
  };
  for (const auto& end : ends) {
    PtySession run;
    pty::LaunchOptions options;
    options.argv = {pty::BinPath("quenby-showcase")};
    ASSERT_TRUE(run.Start(options)) << run.Error();
    // The highlight shows once the menu waits for keys (earlier ones are discarded).
    ASSERT_TRUE(run.WaitFor([&] { return Highlighted(run, kMenuRow); }, "the menu"))
        << end.how << "\n"
        << run.Failure();
    ASSERT_TRUE(run.AlternateScreen()) << end.how;
    if (end.signal_number == 0) {
      run.SendText("x");
      ASSERT_TRUE(run.WaitFor([&] { return Highlighted(run, kMenuRow + 3); }, "eXit highlighted"))
          << run.Failure();
      run.SendKey(Key::kEnter);
    } else {
      run.Signal(end.signal_number);
    }
    EXPECT_EQ(run.WaitForExit(), end.status) << end.how << "\n" << run.Failure();
    EXPECT_FALSE(run.AlternateScreen()) << end.how << ": left the alternate screen";
    EXPECT_TRUE(run.CursorVisible()) << end.how << ": cursor shown";
    EXPECT_TRUE(run.CookedModes()) << end.how << ": terminal modes restored";
    EXPECT_NE(run.Output().rfind("\x1b[?7h"), std::string::npos) << end.how << ": line wrap on";
    // SIGTERM and SIGHUP go through the program's clean-up; a fatal signal cannot.
    const bool cleaned_up =
        run.Output().find("Leaving the showcase: signal " + std::to_string(end.signal_number)) !=
        std::string::npos;
    EXPECT_EQ(cleaned_up, end.signal_number == SIGTERM || end.signal_number == SIGHUP) << end.how;
  }
}

// Around a child program: the terminal in its own modes with the cursor where the screen
// has it, on the alternate screen; afterwards raw again and everything repainted.
TEST(TerminalConsole, SuspendLendsTheTerminalAndResumeRepaints) {
  PtySession session;
  ASSERT_TRUE(session.StartFunction([]() -> int {
    std::string error;
    if (!platform::StartTerminalConsole(error)) return 3;
    termcodec::TextScreen& screen = platform::Screen();
    screen.SetCursorShape(termcodec::kCursorHidden);
    screen.SetPosition(5, 3);
    screen.Output("Before the child");
    screen.SetPosition(10, 7);
    if (platform::ReadKeyCode() != termcodec::KeyForCharacter('a')) return 4;
    platform::Device().Suspend(screen);
    // What a child does: write where the cursor is, read a line with echo and editing.
    const char child[] = "CHILD-OUTPUT";
    if (write(STDOUT_FILENO, child, sizeof child - 1) < 0) return 5;
    char line[64] = {};
    if (fgets(line, sizeof line, stdin) == nullptr || std::string(line) != "hello\n") return 6;
    platform::Device().Resume();
    screen.SetPosition(1, 1);
    screen.Output("After the child");
    return termcodec::CharOf(platform::ReadKeyCode());
  })) << session.Error();

  ASSERT_TRUE(session.WaitForText("Before the child")) << session.Failure();
  EXPECT_FALSE(session.CursorVisible());
  session.SendText("a");
  ASSERT_TRUE(session.WaitForText("CHILD-OUTPUT")) << session.Failure();
  EXPECT_EQ(session.RowText(10), "      CHILD-OUTPUT");
  EXPECT_TRUE(session.AlternateScreen());
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.CookedModes());
  session.SendText("helo\x7flo\r");  // line editing works: the child reads "hello"
  ASSERT_TRUE(session.WaitForText("After the child")) << session.Failure();
  ASSERT_TRUE(session.WaitForTextGone("CHILD-OUTPUT")) << session.Failure();
  EXPECT_EQ(session.RowText(5), "  Before the child");
  EXPECT_FALSE(session.CursorVisible());
  EXPECT_FALSE(session.CookedModes());
  session.SendText("q");
  EXPECT_EQ(session.WaitForExit(), 'q') << session.Failure();
  EXPECT_FALSE(session.AlternateScreen());
  EXPECT_TRUE(session.CookedModes());
}

// Before an exec the normal screen comes back; when the exec fails, the program's screen.
TEST(TerminalConsole, ReleaseForReplacementLeavesTheAlternateScreenUntilResume) {
  PtySession session;
  ASSERT_TRUE(session.StartFunction([]() -> int {
    std::string error;
    if (!platform::StartTerminalConsole(error)) return 3;
    termcodec::TextScreen& screen = platform::Screen();
    screen.SetCursorShape(termcodec::kCursorHidden);
    screen.Output("Program screen");
    platform::ReadKeyCode();
    platform::Device().Suspend(screen);
    platform::ReleaseTerminalForReplacement();
    const char message[] = "exec failed";  // what runs where the new program would
    if (write(STDOUT_FILENO, message, sizeof message - 1) < 0) return 5;
    platform::ReadKeyCode();  // nothing: suspended
    char line[8];
    if (fgets(line, sizeof line, stdin) == nullptr) return 6;
    platform::Device().Resume();
    return termcodec::CharOf(platform::ReadKeyCode());
  })) << session.Error();
  ASSERT_TRUE(session.WaitForText("Program screen")) << session.Failure();
  session.SendText("a");
  ASSERT_TRUE(session.WaitForText("exec failed")) << session.Failure();
  EXPECT_FALSE(session.AlternateScreen());
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.CookedModes());
  session.SendText("\r");
  ASSERT_TRUE(session.WaitForText("Program screen")) << session.Failure();
  EXPECT_TRUE(session.AlternateScreen());
  EXPECT_FALSE(session.CursorVisible());
  session.SendText("z");
  EXPECT_EQ(session.WaitForExit(), 'z') << session.Failure();
  EXPECT_FALSE(session.AlternateScreen());
}

TEST(ShowcaseWithoutTerminal, SaysWhyAndExitsOne) {
  const testsupport::ProgramRun run = testsupport::RunProgram(
      {pty::BinPath("quenby-showcase")},
      {"/dev/null", testsupport::Sink::kDiscard, testsupport::Sink::kCapture});
  ASSERT_GE(run.status, 0) << run.failure;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quenby-showcase: standard input is not a terminal\n");
}

}  // namespace
