// The terminal the program finds: a locale whose character set is not UTF-8 gets ASCII
// bytes only, with frames that are still frames; a terminal that cannot place the cursor
// is refused with a one-line message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness/pty_session.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/datafile_maker.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::string>>;

class TerminalModesE2eTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp{"termmodes"};
  std::string drive_c = tmp.MakeDir("c");
  std::string program;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(testsupport::RuntimePath())) << "quenby is not built";
    program = tmp / "TESTDIST.EXE";
    std::string error;
    ASSERT_TRUE(testsupport::WriteProgramFile(program, testsupport::OneDiskRecipe(), error,
                                              testsupport::RuntimePath()))
        << error;
  }

  bool Start(pty::PtySession& session, Environment environment) {
    environment.push_back({"DERVANTO_DRIVE_C", drive_c});
    environment.push_back({"DERVANTO_CURRENT_DRIVE", "C"});
    return session.Start({.argv = {program}, .environment = environment, .directory = drive_c});
  }
};

TEST_F(TerminalModesE2eTest, LocaleDecidesBetweenUtf8AndAsciiWithGraphicsFrames) {
  const struct {
    const char* what;
    Environment environment;
    bool ascii;
  } cases[] = {
      {"C locale", {{"LC_ALL", "C"}}, true},
      // Locales the system has no data for: the name's character set decides.
      {"Latin-1", {{"LC_ALL", ""}, {"LANG", "de_DE.ISO-8859-1"}}, true},
      {"UTF-8 by name", {{"LC_ALL", ""}, {"LC_CTYPE", "xx_YY.utf8"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pty::PtySession session;
    ASSERT_TRUE(Start(session, c.environment)) << session.Error();
    ASSERT_NO_FATAL_FAILURE(e2e::ReachMenu(session));
    // The full screen's double frame: single lines from the graphics set, or the double
    // lines themselves. The menu's items show before the rows under them have arrived (a
    // screen comes through the terminal in pieces), so the cells are waited for.
    const std::string help = c.ascii ? "^v: change selection" : "↑↓: change selection";
    const auto drawn = [&] {
      return session.CellText(1, 2) == (c.ascii ? "┌" : "╔") &&
             session.CellText(1, 40) == (c.ascii ? "─" : "═") &&
             session.CellText(12, 79) == (c.ascii ? "│" : "║") &&
             session.CellText(25, 79) == (c.ascii ? "┘" : "╝") &&
             session.RowText(24).find(help) != std::string::npos;
    };
    EXPECT_TRUE(session.WaitFor(drawn, "the menu's frame and key help")) << session.Failure();
    session.SendKey(pty::Key::kF3);
    ASSERT_TRUE(session.WaitForText("Do you want to exit now?")) << session.Failure();
    session.SendKey(pty::Key::kEnter);
    EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
    ASSERT_TRUE(session.WaitForText(e2e::kThankYou)) << session.Failure();
    if (c.ascii) {
      const std::string& output = session.Output();
      for (std::size_t i = 0; i < output.size(); ++i) {
        ASSERT_LT(static_cast<unsigned char>(output[i]), 0x80) << "byte " << i << " of the output";
      }
    }
  }
}

TEST_F(TerminalModesE2eTest, TerminalWithoutCursorAddressingIsRefused) {
  {
    pty::PtySession session;
    ASSERT_TRUE(Start(session, {{"TERM", "dumb"}})) << session.Error();
    EXPECT_TRUE(session.WaitForText("TERM=dumb) cannot place the cursor")) << session.Failure();
    EXPECT_EQ(session.WaitForExit(), 1) << session.Failure();
    EXPECT_FALSE(session.AlternateScreen());
    EXPECT_EQ(session.Output().find('\x1b'), std::string::npos) << "no escape sequence sent";
  }
  {
    // An empty TERM, as some containers leave it: an ANSI terminal is assumed.
    pty::PtySession session;
    ASSERT_TRUE(Start(session, {{"TERM", ""}})) << session.Error();
    EXPECT_TRUE(session.WaitForText("Press ENTER to continue")) << session.Failure();
  }
}

}  // namespace
