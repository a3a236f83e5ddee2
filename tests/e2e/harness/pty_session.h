// A real program in a pseudo-terminal, with libvterm as the terminal that shows its
// output: end-to-end tests start a program, send it keys, wait for text on its screen
// with a deadline, read cells and colours, resize the window, send signals and wait for
// the exit status.
//
//   pty::PtySession session;
//   ASSERT_TRUE(session.Start({.argv = {pty::BinPath("quenby-showcase")}})) << session.Error();
//   ASSERT_TRUE(session.WaitForText("Showcase")) << session.Failure();
//   session.SendKey(pty::Key::kDown);
//   EXPECT_EQ(session.RowText(12), "...");
//   session.SendKey(pty::Key::kEsc);
//   EXPECT_EQ(session.WaitForExit(), 0) << session.Failure();
//
// The program runs without core dumps, so that fatal signals can be tested anywhere.
// Waits poll the pseudo-terminal until their condition holds or the deadline passes; a
// failed wait leaves a report with the screen dump in Failure().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace pty {

using namespace std::chrono_literals;
using Deadline = std::chrono::milliseconds;
inline constexpr Deadline kDefaultDeadline = 10s;

struct LaunchOptions {
  std::vector<std::string> argv;                                 // argv[0]: the program's path
  std::vector<std::pair<std::string, std::string>> environment;  // added to ours
  std::string directory;                                         // working directory; empty: ours
  int rows = 25;
  int columns = 80;
  // Started as a job-control shell starts a job: in a process group of its own, in the
  // terminal's foreground, under a small shell in the same session that waits for it and
  // ends with its status. Only then do SIGTSTP, SIGTTIN and SIGTTOU stop the program
  // (a process group that no shell of its session could continue never stops).
  bool job_control = false;
  // Under job control: the shell takes the terminal back when the job stops, as an
  // interactive shell does before it shows its prompt again.
  bool shell_takes_terminal_at_stop = false;
};

// A program built into the build's bin directory: testsupport::BinPath, by its old name.
std::string BinPath(std::string_view program);

enum class Key {
  kEnter,
  kEsc,
  kTab,
  kBackspace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kF1,
  kF3,
  kCtrlC
};
// The bytes an xterm sends for the key.
std::string_view KeyBytes(Key key);

// A cell's colours as the terminal shows them: ANSI palette indexes 0 to 15, -1 for the
// terminal's default colour.
struct CellColors {
  int foreground = -1;
  int background = -1;
  bool blink = false;
};

class PtySession {
 public:
  PtySession();
  ~PtySession();  // a program still running is killed
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts the program under forkpty in a window of options.rows x options.columns.
  bool Start(const LaunchOptions& options);
  // Runs `body` in a forked copy of this process instead of a program, its result the
  // exit status: for code that needs a real terminal around it.
  bool StartFunction(const std::function<int()>& body, int rows = 25, int columns = 80);
  const std::string& Error() const { return error_; }

  // Input, as a user types it.
  void Send(std::string_view bytes);
  void SendKey(Key key) { Send(KeyBytes(key)); }
  void SendText(std::string_view text) { Send(text); }

  // Waits until the text appears anywhere on the screen (within one row).
  bool WaitForText(std::string_view text, Deadline deadline = kDefaultDeadline);
  // Waits until the text no longer appears on the screen.
  bool WaitForTextGone(std::string_view text, Deadline deadline = kDefaultDeadline);
  // Waits until a row (1-based) reads exactly `text` (trailing blanks ignored).
  bool WaitForRow(int row, std::string_view text, Deadline deadline = kDefaultDeadline);
  // Waits until the condition (on the screen, colours, cursor...) holds.
  bool WaitFor(const std::function<bool()>& condition, std::string_view what,
               Deadline deadline = kDefaultDeadline);
  // Reads whatever output is there now, without waiting.
  void Pump();

  // The screen as the terminal shows it; rows and columns from 1, text in UTF-8.
  std::string RowText(int row) const;               // trailing blanks removed
  std::string CellText(int row, int column) const;  // " " for an empty cell
  CellColors ColorsAt(int row, int column) const;
  std::string ScreenDump() const;  // every row, numbered
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  bool AlternateScreen() const { return alternate_screen_; }
  bool CursorVisible() const { return cursor_visible_; }
  std::pair<int, int> CursorPosition() const;  // (row, column), 1-based
  // The terminal's line discipline is in its usual (cooked) modes: line editing, echo and
  // keyboard signals on, as a shell leaves it. False in raw mode.
  bool CookedModes() const;
  // Every byte the program wrote, in order.
  const std::string& Output() const { return output_; }

  // The window changes size (the program gets SIGWINCH).
  void Resize(int rows, int columns);
  // To the program itself (not the shell around it under job control).
  void Signal(int signal_number);
  pid_t Pid() const { return job_ > 0 ? job_ : pid_; }
  // Waits until the program is stopped (by SIGTSTP and the like), reading its output
  // meanwhile; it runs on after Signal(SIGCONT). With shell_takes_terminal_at_stop, also
  // until the shell has the terminal again.
  bool WaitForStopped(Deadline deadline = kDefaultDeadline);

  // Waits for the program's end: its exit status, 128 + the signal that ended it, or
  // nullopt when the deadline passed (the program then still runs).
  std::optional<int> WaitForExit(Deadline deadline = kDefaultDeadline);
  bool Running();

  // The last failed wait, with the screen dump.
  const std::string& Failure() const { return failure_; }

 private:
  // Reads output for at most timeout_ms; false when the pty has no more to give.
  bool ReadOutput(int timeout_ms);
  // forkpty with the terminal set up; 0 in the child.
  pid_t Fork(int rows, int columns);
  void Reap(int options);

  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  pid_t job_ = -1;  // the program under job control, else -1
  bool shell_takes_terminal_ = false;
  std::optional<int> status_;
  int rows_ = 25, columns_ = 80;
  bool alternate_screen_ = false;
  bool cursor_visible_ = true;
  std::string output_;
  std::string error_;
  std::string failure_;

  friend struct VTermCallbacks;
};

}  // namespace pty
