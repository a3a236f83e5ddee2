// The pseudo-terminal session: forkpty, libvterm, and waits driven by poll().
#include "tests/e2e/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bytes/utf8.h"
#include "tests/support/bin_dir.h"
#include "tests/support/child_process.h"

namespace pty {
namespace {

using Clock = std::chrono::steady_clock;

// The result is -1 when the kernel gives no pidfd. A valid one becomes readable in poll() when the
// process ends, which lets WaitForExit sleep on the terminal and the exit together.
int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

// Declared outside the unnamed namespaces because PtySession befriends pty::VTermCallbacks; inside
// one it would be a different type without access to the private members.
struct VTermCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* session = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) session->alternate_screen_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORVISIBLE) session->cursor_visible_ = value->boolean != 0;
    return 1;
  }
  // Answers the terminal gives (device attributes, cursor reports) go back to the program.
  static void Output(const char* bytes, size_t length, void* user) {
    // One attempt, no waiting: this runs inside the output's decoding.
    auto* session = static_cast<PtySession*>(user);
    // The master is non-blocking, so an answer that does not fit is dropped. Draining with
    // ReadOutput here would re-enter vterm_input_write, which is the caller of this callback.
    if (session->master_ >= 0) [[maybe_unused]]
      const ssize_t n = write(session->master_, bytes, length);
  }
};

namespace {
// The entries go by position, and the fourth is the terminal-property callback. Cell contents need
// no callback because they are read from the screen on demand.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, &VTermCallbacks::SetTermProp, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

std::string BinPath(std::string_view program) { return testsupport::BinPath(program); }

// The table is fixed: arrows use the normal cursor-key form (ESC [ A) even after a program has
// asked for application cursor keys.
std::string_view KeyBytes(Key key) {
  switch (key) {
    case Key::kEnter:
      return "\r";
    case Key::kEsc:
      return "\x1b";
    case Key::kTab:
      return "\t";
    case Key::kBackspace:
      return "\x7f";
    case Key::kUp:
      return "\x1b[A";
    case Key::kDown:
      return "\x1b[B";
    case Key::kRight:
      return "\x1b[C";
    case Key::kLeft:
      return "\x1b[D";
    case Key::kHome:
      return "\x1b[H";
    case Key::kEnd:
      return "\x1b[F";
    case Key::kPgUp:
      return "\x1b[5~";
    case Key::kPgDn:
      return "\x1b[6~";
    case Key::kF1:
      return "\x1bOP";
    case Key::kF3:
      return "\x1bOR";
    case Key::kCtrlC:
      return "\x03";
  }
  return "";
}

PtySession::PtySession() = default;

// The job is killed before its shell, since Reap collects just the shell. SIGKILL also ends
// stopped processes, so the blocking Reap(0) returns. Once status_ is set the pid has been reaped
// and may belong to another process, hence no kill then.
PtySession::~PtySession() {
  if (pid_ > 0 && !status_) {
    if (job_ > 0) kill(job_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(0);
  }
  if (master_ >= 0) close(master_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

pid_t PtySession::Fork(int rows, int columns) {
  if (pid_ > 0) {
    error_ = "the session already runs a program";
    return -1;
  }
  rows_ = rows;
  columns_ = columns;
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  // libvterm keeps this pointer for its callbacks, so the session must stay at one address; the
  // deleted copy operations ensure that.
  vterm_output_set_callback(vterm_, &VTermCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vterm_);
  // Without an alternate buffer libvterm refuses the switch, and alternate_screen_ would stay
  // false.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);

  // The size goes in with forkpty, so the program finds the right window at its first query and
  // needs no SIGWINCH.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) {
    error_ = std::string("forkpty: ") + std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // The program starts as a terminal emulator starts it, whatever the test runner
    // ignored or blocked (a runner started in the background ignores INT and QUIT).
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      // exec resets caught signals but keeps ignored ones ignored and the blocked mask in place,
      // so both are cleared here. The calls for SIGKILL and SIGSTOP fail without effect.
      signal(signal_number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("TERM", "xterm-256color", 1);
    // libvterm here is a UTF-8 terminal: the program is told so by its locale.
    setenv("LC_ALL", "C.UTF-8", 1);
    return 0;
  }
  pid_ = pid;
  // Non-blocking mode lets ReadOutput drain until EAGAIN and lets Send notice a full input queue
  // instead of hanging in write().
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Otherwise a program started by a later session would inherit this master and keep the terminal
  // alive after we close it.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  return pid;
}

// Success means that the processes were forked, not that the program could be run: a failed chdir
// or exec shows up later as exit status 127, with its message on the screen. Under job control
// pid_ is the small shell and job_ is the program, its child.
bool PtySession::Start(const LaunchOptions& options) {
  if (options.argv.empty()) {
    error_ = "no program given";
    return false;
  }
  // Everything the child needs is prepared before the fork.
  testsupport::ArgVector argv(options.argv);

  // Under job control the shell reports the job's process id through this pipe.
  int job_report[2] = {-1, -1};
  if (options.job_control && pipe2(job_report, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return false;
  }

  const pid_t pid = Fork(options.rows, options.columns);
  if (pid < 0) return false;
  if (pid == 0 && options.job_control) {
    // The shell: the terminal goes to the job's process group, as a shell's fg gives it.
    signal(SIGTTOU, SIG_IGN);
    // SIGTTOU is ignored before this fork so that shell and job both inherit it: tcsetpgrp from a
    // background process group would otherwise stop the caller.
    const pid_t job = fork();
    if (job < 0) _exit(127);
    if (job > 0) {
      // Shell and job both set the group, so it exists whichever runs first, and it exists before
      // the pid is reported to the harness.
      setpgid(job, job);
      [[maybe_unused]] const ssize_t n = write(job_report[1], &job, sizeof job);
      const bool take_back = options.shell_takes_terminal_at_stop;
      int status = 0;
      for (;;) {
        // Without WUNTRACED a stop is not reported, and waitpid returns just for the job's end.
        // With it, each stop brings the loop round once more.
        if (waitpid(job, &status, take_back ? WUNTRACED : 0) < 0) {
          if (errno == EINTR) continue;
          _exit(127);
        }
        if (!WIFSTOPPED(status)) break;
        // The shell does not hand the terminal back afterwards: a job continued with SIGCONT runs
        // on in a background group unless it takes the foreground itself.
        tcsetpgrp(STDIN_FILENO, getpgrp());
      }
      // The shell dies of the same signal, so Reap sees what a direct parent would. A job ended by
      // SIGTERM (15) makes the shell end by 15, recorded as 143.
      if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
    }
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    // An ignored signal would stay ignored across exec, and SIGTTOU could then not stop the
    // program.
    signal(SIGTTOU, SIG_DFL);
  }
  if (pid == 0) {
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
      std::fprintf(stderr, "pty harness: cannot enter %s: %s\n", options.directory.c_str(),
                   std::strerror(errno));
      _exit(127);
    }
    // execvp returns only on failure. stderr is the pseudo-terminal by now, so the message lands
    // in Output() and the screen dump. _exit skips the exit handlers copied from the test process.
    execvp(argv.program(), argv.data());
    std::fprintf(stderr, "pty harness: cannot run %s: %s\n", argv.program(), std::strerror(errno));
    _exit(127);
  }
  if (options.job_control) {
    // Our copy of the write end must be closed first, or read() would wait forever if the shell
    // ended without reporting. With it closed, that case reads 0 bytes and fails the size check.
    close(job_report[1]);
    pid_t job = -1;
    ssize_t got;
    do {
      got = read(job_report[0], &job, sizeof job);
    } while (got < 0 && errno == EINTR);
    close(job_report[0]);
    if (got != static_cast<ssize_t>(sizeof job)) {
      error_ = "the job-control shell did not start the program";
      return false;
    }
    // From here Pid() and Signal() mean the program, while Reap and Running still follow the shell
    // in pid_.
    job_ = job;
    shell_takes_terminal_ = options.shell_takes_terminal_at_stop;
  }
  return true;
}

bool PtySession::StartFunction(const std::function<int()>& body, int rows, int columns) {
  const pid_t pid = Fork(rows, columns);
  if (pid < 0) return false;
  if (pid == 0) std::exit(body());  // exit handlers run, as at a program's end
  return true;
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A program blocked on writing its own output does not read input, so without this drain both
    // sides would wait for each other.
    if (n < 0 && errno == EAGAIN) {
      // The program reads slower than we type: let its output drain, then go on.
      ReadOutput(10);
      continue;
    }
    return;  // the program has gone
  }
}

// True means that the terminal is still open, not that bytes arrived: a timeout or an interrupted
// poll also gives true. Callers keep their own deadlines.
bool PtySession::ReadOutput(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd fd = {master_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return true;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      // This may call SetTermProp and Output before it returns, so the screen state is current
      // when ReadOutput ends.
      vterm_input_write(vterm_, buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    // EIO: every holder of the terminal's other side has closed it.
    return false;
  }
}

void PtySession::Pump() { ReadOutput(0); }

bool PtySession::WaitFor(const std::function<bool()>& condition, std::string_view what,
                         Deadline deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    // Reading and testing come before the deadline check, so even a zero deadline tests the
    // condition once. A closed terminal fails the wait at once instead of using up the time.
    const bool more = ReadOutput(0);
    if (condition()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (!more || left.count() <= 0) {
      Reap(WNOHANG);
      failure_ = std::string(more ? "timed out after " + std::to_string(deadline.count()) + " ms"
                                  : "the program closed its terminal") +
                 " waiting for " + std::string(what);
      if (status_) failure_ += " (it ended with status " + std::to_string(*status_) + ")";
      failure_ += "\n" + ScreenDump();
      return false;
    }
    // The wait ends early on output and lasts at most a second: with 2500 ms left it polls for
    // 1000. Conditions that change without output, such as a stopped process, are thus tested
    // again.
    if (!ReadOutput(static_cast<int>(std::min<long>(left.count(), 1000)))) {
      // The terminal closed: what is on the screen now is final.
      if (condition()) return true;
    }
  }
}

bool PtySession::WaitForText(std::string_view text, Deadline deadline) {
  const std::string wanted(text);
  return WaitFor(
      [&] {
        for (int row = 1; row <= rows_; ++row) {
          // Rows come without trailing blanks, so wanted text that ends in a blank is not found at
          // the end of a row.
          if (RowText(row).find(wanted) != std::string::npos) return true;
        }
        return false;
      },
      "\"" + wanted + "\"", deadline);
}

// A screen that has not shown the text yet satisfies this at once, so wait for the text to appear
// first.
bool PtySession::WaitForTextGone(std::string_view text, Deadline deadline) {
  const std::string wanted(text);
  return WaitFor(
      [&] {
        for (int row = 1; row <= rows_; ++row) {
          if (RowText(row).find(wanted) != std::string::npos) return false;
        }
        return true;
      },
      "\"" + wanted + "\" to go away", deadline);
}

bool PtySession::WaitForRow(int row, std::string_view text, Deadline deadline) {
  const std::string wanted(text);
  return WaitFor([&] { return RowText(row) == wanted; },
                 "row " + std::to_string(row) + " to read \"" + wanted + "\"", deadline);
}

std::string PtySession::CellText(int row, int column) const {
  VTermScreenCell cell{};
  if (screen_ == nullptr || !vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) ||
      cell.chars[0] == 0) {
    return " ";
  }
  std::string text;
  // A cell holds a base character followed by its combining marks; the list ends at a zero or when
  // the cell is full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    bytes::AppendUtf8(text, cell.chars[i]);
  }
  return text;
}

// Offsets in the result are bytes, not columns. A wide character of three bytes in columns 1 and 2
// puts the character of column 3 at offset 3.
std::string PtySession::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    VTermScreenCell cell{};
    if (screen_ != nullptr &&
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) &&
        cell.chars[0] == static_cast<std::uint32_t>(-1)) {
      continue;  // the right half of a wide character
    }
    text += CellText(row, column);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

CellColors PtySession::ColorsAt(int row, int column) const {
  VTermScreenCell cell{};
  CellColors colors;
  if (screen_ == nullptr || !vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) {
    return colors;
  }
  // The default test comes first because "default" is a flag on a colour that also carries a type.
  // Palette indexes above 15 are returned as they are.
  const auto index = [](const VTermColor& color, bool is_default) {
    if (is_default) return -1;
    if (VTERM_COLOR_IS_INDEXED(&color)) return static_cast<int>(color.indexed.idx);
    return -2;  // a direct colour
  };
  colors.foreground = index(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
  colors.background = index(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
  colors.blink = cell.attrs.blink != 0;
  return colors;
}

std::pair<int, int> PtySession::CursorPosition() const {
  VTermPos position{0, 0};
  if (vterm_ != nullptr) vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

std::string PtySession::ScreenDump() const {
  std::string dump = "screen " + std::to_string(rows_) + " x " + std::to_string(columns_) +
                     (alternate_screen_ ? ", alternate" : ", normal") +
                     (cursor_visible_ ? ", cursor shown" : ", cursor hidden") + ":\n";
  for (int row = 1; row <= rows_; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", row);
    dump += number + RowText(row) + "\n";
  }
  return dump;
}

bool PtySession::CookedModes() const {
  termios modes{};
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) return false;
  const tcflag_t wanted = ICANON | ECHO | ISIG;
  return (modes.c_lflag & wanted) == wanted && (modes.c_iflag & ICRNL) != 0 &&
         (modes.c_oflag & OPOST) != 0;
}

void PtySession::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // libvterm is resized before the kernel signals the program, so what the program redraws is
  // decoded at the new size.
  if (vterm_ != nullptr) vterm_set_size(vterm_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

void PtySession::Signal(int signal_number) {
  // Without job control, an unset status_ means that the child has not been reaped, so its pid
  // cannot have passed to another process.
  if (pid_ > 0 && !status_) kill(Pid(), signal_number);
}

bool PtySession::WaitForStopped(Deadline deadline) {
  const std::string stat_path = "/proc/" + std::to_string(Pid()) + "/stat";
  return WaitFor(
      [&] {
        // The state is the field after the command name, which ends at the last ')'.
        FILE* file = std::fopen(stat_path.c_str(), "r");
        if (file == nullptr) return false;
        char line[512] = {};
        const std::size_t n = std::fread(line, 1, sizeof line - 1, file);
        std::fclose(file);
        const std::string text(line, n);
        // A command name may itself contain ')'. In "12 (a) b) T 1" the last one is followed by a
        // blank and then the state, T.
        const std::size_t close = text.rfind(')');
        const bool stopped =
            close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
        // The process shows as stopped before the shell has run its tcsetpgrp, so the foreground
        // group is checked as well.
        return stopped && (!shell_takes_terminal_ || tcgetpgrp(master_) != job_);
      },
      "the program to stop", deadline);
}

// The one place that sets status_, and it does so once; later calls return at once. Options 0
// blocks, WNOHANG just looks. SIGKILL (9) gives 137, the same as a plain exit with 137.
void PtySession::Reap(int options) {
  if (pid_ <= 0 || status_) return;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, options);
  } while (done < 0 && errno == EINTR);
  if (done != pid_) return;
  if (WIFEXITED(status))
    status_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    status_ = 128 + WTERMSIG(status);
}

bool PtySession::Running() {
  Reap(WNOHANG);
  return pid_ > 0 && !status_;
}

std::optional<int> PtySession::WaitForExit(Deadline deadline) {
  if (pid_ <= 0) return std::nullopt;
  const int pidfd = PidFd(pid_);
  const auto end = Clock::now() + deadline;
  bool terminal_open = master_ >= 0;
  for (;;) {
    Reap(WNOHANG);
    if (status_) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    // Wait for output or for the end of the program, whichever comes first.
    pollfd fds[2] = {{terminal_open ? master_ : -1, POLLIN, 0}, {pidfd, POLLIN, 0}};
    // poll() skips negative descriptors. A closed terminal is replaced by -1, as its hang-up would
    // otherwise wake every poll. With neither descriptor usable, the loop looks again every 10 ms.
    const int timeout = pidfd >= 0 || terminal_open ? static_cast<int>(left.count()) : 10;
    if (poll(fds, 2, timeout) > 0 && (fds[0].revents != 0)) {
      // Output has to be read during the wait: a program blocked on a full terminal would not
      // reach its end.
      terminal_open = ReadOutput(0);
    }
  }
  if (pidfd >= 0) close(pidfd);
  // The program is left running, so the wait can be repeated.
  if (!status_) {
    failure_ = "timed out after " + std::to_string(deadline.count()) +
               " ms waiting for the program to end\n" + ScreenDump();
    return std::nullopt;
  }
  // Collects output written just before the end. It stops when nothing is readable rather than at
  // the terminal's closing, because a surviving descendant may hold it open.
  while (ReadOutput(0) && master_ >= 0) {
    pollfd fd = {master_, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) break;
  }
  return status_;
}

}  // namespace pty
