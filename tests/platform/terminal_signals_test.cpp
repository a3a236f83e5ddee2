// The signal handlers' installation keeps what the user asked for before the start.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/terminal_signals.h"
#include "tests/support/child_process.h"

namespace {

// Runs the installation in a child process (the handlers are process-wide) and returns
// whether SIGHUP is still ignored there, or whether TERM was taken over.
int DispositionAfterInstall(bool hup_ignored_before) {
  return testsupport::RunInChild([hup_ignored_before] {
           signal(SIGHUP, hup_ignored_before ? SIG_IGN : SIG_DFL);
           std::string error;
           if (!platform::terminal_signals::Install(error)) return 2;
           struct sigaction hup {
           }, term{};
           sigaction(SIGHUP, nullptr, &hup);
           sigaction(SIGTERM, nullptr, &term);
           const bool term_caught = term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN;
           const bool hup_ignored = hup.sa_handler == SIG_IGN;
           return term_caught ? (hup_ignored ? 10 : 11) : 3;
         })
      .ExitStatus();
}

TEST(TerminalSignalsTest, NohupKeepsHangupIgnoredAndTheOtherEndingsAreCaught) {
  EXPECT_EQ(DispositionAfterInstall(true), 10);   // under nohup: HUP stays ignored
  EXPECT_EQ(DispositionAfterInstall(false), 11);  // otherwise HUP is an ending like TERM
}

}  // namespace
