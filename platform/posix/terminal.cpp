// The real console device: the terminal on standard input and output in raw mode, on the
// alternate screen, drawn by the diff writer and read through the key decoder.
#include "platform/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/backend.h"
#include "platform/io_status.h"
#include "platform/posix/terminal_signals.h"
#include "platform/screen.h"
#include "termcodec/key_decoder.h"
#include "termcodec/keys.h"
#include "termcodec/terminal_mode.h"
#include "termcodec/terminal_writer.h"

namespace platform {
namespace {

namespace signals = terminal_signals;

constexpr int kInputFd = STDIN_FILENO;
constexpr int kOutputFd = STDOUT_FILENO;

class TerminalDevice final : public ConsoleDevice {
 public:
  bool Start(std::string& error);

  void Present(const termcodec::TextScreen& screen) override;
  int ReadKey(const termcodec::TextScreen& screen) override;
  bool KeyWaiting() override;
  void Bell() override;
  void Suspend(const termcodec::TextScreen& screen) override;
  void Resume() override;
  void Shutdown() override;
  void ReleaseForReplacement();
  // After the process was stopped and continued: everything is drawn again, at once while
  // a child has the terminal, else at the next Present.
  void RedrawIfContinued(const termcodec::TextScreen& screen);
  void ClearAfterShutdown();

 private:
  enum class Wait { kInput, kTimeout, kInterrupted };

  bool TooSmall() const {
    return rows_ < termcodec::kScreenRows || columns_ < termcodec::kScreenColumns;
  }
  void ReadSize();
  void HandleResize();
  // Waits up to timeout_ms (-1: no limit) for input, a resize or a termination.
  Wait WaitForInput(int timeout_ms);
  // Decodes every complete key of the input read so far into keys_; with `complete`, an
  // unfinished sequence at the end is settled too (a lone ESC becomes the Esc key).
  void DecodeInput(bool complete);
  // Makes sure a started sequence is settled: waits the short escape timeout for its end.
  void SettlePartialInput();
  void HungUp();
  void Write(std::string_view bytes);
  // Appends what hands the terminal to a child: the colours of the cell at the screen's
  // cursor, the cursor there, shown, and line wrap on.
  static void AppendLend(std::string& out, const termcodec::TextScreen& screen);
  // The keys decoded while the window is too small: dropped, unless one of them is a key
  // that ends the program there.
  void DropKeysInSmallWindow();

  termios saved_{};
  termios raw_{};
  bool started_ = false;    // the terminal was put into the program's modes once
  bool active_ = false;     // raw mode and the alternate screen are ours
  bool suspended_ = false;  // a child program has the terminal
  bool output_lost_ = false;
  bool screen_released_ = false;  // suspended off the alternate screen, for a replacement
  int rows_ = termcodec::kScreenRows, columns_ = termcodec::kScreenColumns;
  bool too_small_shown_ = false;
  termcodec::TerminalWriter writer_;
  std::string input_;     // bytes read, not yet decoded
  std::deque<int> keys_;  // keys decoded, not yet read
};

TerminalDevice* g_terminal = nullptr;  // never destroyed: atexit and signals use it
SmallWindowExitHandler g_small_window_exit = nullptr;

// Clears the screen with the cursor at its top-left.
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";

void RestoreAtExit() {
  if (g_terminal != nullptr) g_terminal->Shutdown();
}

// The locale's character set picks the writer's: UTF-8 or ASCII with DEC graphics. The
// program itself stays in the C locale: only the terminal's character set is wanted.
// Against a C library without locale data (musl) the name alone decides.
termcodec::TerminalCharset LocaleCharset() {
#ifdef DERVANTO_LOCALES_WITHOUT_DATA
  const char* loaded = nullptr;
#else
  const char* loaded = std::setlocale(LC_CTYPE, "");
#endif
  const std::string codeset = loaded != nullptr ? nl_langinfo(CODESET) : "";
  std::setlocale(LC_CTYPE, "C");
  std::string_view name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  return termcodec::CharsetForLocale(loaded != nullptr, codeset, name);
}

termios RawModes(const termios& saved) {
  termios raw = saved;
  // As cfmakeraw: no echo, no line editing, no signals from keys (Ctrl+C is a byte), no
  // flow control, no output processing, 8-bit bytes.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool TerminalDevice::Start(std::string& error) {
  if (active_) return true;
  if (!isatty(kInputFd)) {
    error = "standard input is not a terminal";
    return false;
  }
  if (!isatty(kOutputFd)) {
    error = "standard output is not a terminal";
    return false;
  }
  if (const std::optional<std::string> reason = termcodec::UnusableTerminal(std::getenv("TERM"))) {
    error = *reason;
    return false;
  }
  if (tcgetattr(kInputFd, &saved_) != 0) {
    error = std::string("cannot read the terminal's modes: ") + SystemErrorText(errno);
    return false;
  }
  if (!signals::Install(error)) return false;
  raw_ = RawModes(saved_);
  if (tcsetattr(kInputFd, TCSADRAIN, &raw_) != 0) {
    error = std::string("cannot set the terminal's modes: ") + SystemErrorText(errno);
    return false;
  }
  signals::ArmRestore(kOutputFd, saved_, raw_);
  started_ = true;
  active_ = true;
  suspended_ = false;
  output_lost_ = false;
  writer_ = termcodec::TerminalWriter(
      {LocaleCharset(), termcodec::ErasesInCurrentColour(std::getenv("TERM"), std::getenv("STY"))});
  ReadSize();
  writer_.Invalidate();
  too_small_shown_ = false;
  Write(termcodec::kTerminalEnter);
  return true;
}

void TerminalDevice::ReadSize() {
  winsize size{};
  if (ioctl(kOutputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  } else {
    // The size is not known (some serial lines): assume the screen fits.
    rows_ = termcodec::kScreenRows;
    columns_ = termcodec::kScreenColumns;
  }
  writer_.SetTerminalSize(rows_, columns_);
}

void TerminalDevice::HandleResize() {
  const int rows = rows_, columns = columns_;
  ReadSize();
  if (rows == rows_ && columns == columns_) return;
  // The terminal may have reflowed or cleared what it showed: draw everything again.
  writer_.Invalidate();
  too_small_shown_ = false;
}

void TerminalDevice::Write(std::string_view bytes) {
  // Dropped while the terminal is given back at a stop: the continue in the foreground
  // draws the whole screen again.
  if (signals::LeftAtStop()) return;
  while (!bytes.empty() && !output_lost_) {
    const ssize_t n = write(kOutputFd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      output_lost_ = true;  // the terminal is gone; a hang-up follows
    }
  }
}

// Whether a signal has written to the wake-up pipe: the pipe is read only then.
bool WakePending() {
  pollfd wake = {signals::WakeFd(), POLLIN, 0};
  return poll(&wake, 1, 0) > 0 && (wake.revents & POLLIN) != 0;
}

void TerminalDevice::Present(const termcodec::TextScreen& screen) {
  PollTermination();
  RedrawIfContinued(screen);
  if (!active_ || suspended_) return;
  if (WakePending() && signals::TakeResize()) HandleResize();
  std::string out;
  if (TooSmall()) {
    if (!too_small_shown_) {
      termcodec::AppendTooSmallScreen(out, rows_, columns_);
      too_small_shown_ = true;
      writer_.Invalidate();
    }
  } else {
    too_small_shown_ = false;
    writer_.Update(screen.Cells(),
                   {screen.ScreenRow(), screen.ScreenColumn(), screen.CursorVisible()}, out);
  }
  if (!out.empty()) Write(out);  // nothing changed: no write at all
}

TerminalDevice::Wait TerminalDevice::WaitForInput(int timeout_ms) {
  pollfd fds[2] = {{kInputFd, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready < 0) {
    if (errno != EINTR) HungUp();
    PollTermination();
    return Wait::kInterrupted;
  }
  if (ready == 0) return Wait::kTimeout;
  // The input first: keys typed before a resize belong to the size they were typed at.
  bool got_input = false;
  if ((fds[0].revents & POLLIN) != 0) {
    char buffer[4096];
    const ssize_t n = read(kInputFd, buffer, sizeof buffer);
    if (n > 0) {
      input_.append(buffer, static_cast<std::size_t>(n));
      got_input = true;
      // Keys typed while the screen cannot be seen are dropped at once, before a resize
      // can make them count; some end the program.
      if (TooSmall()) {
        DecodeInput(false);
        DropKeysInSmallWindow();
      }
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      HungUp();
      return Wait::kInterrupted;
    }
  } else if (fds[0].revents != 0) {
    HungUp();  // POLLHUP or POLLERR without data
    return Wait::kInterrupted;
  }
  if (fds[1].revents != 0) {
    if (signals::TakeResize()) HandleResize();
    PollTermination();
    return Wait::kInterrupted;
  }
  return got_input ? Wait::kInput : Wait::kInterrupted;
}

// The terminal went away: the program ends as on SIGHUP, through its clean-up.
void TerminalDevice::HungUp() {
  output_lost_ = true;
  signals::RaiseTermination(SIGHUP);
  PollTermination();
}

void TerminalDevice::DecodeInput(bool complete) {
  while (!input_.empty()) {
    const termcodec::DecodedKey decoded = termcodec::DecodeKey(input_, complete);
    if (decoded.status == termcodec::DecodeStatus::kNeedMore) return;
    if (decoded.status == termcodec::DecodeStatus::kKey) keys_.push_back(decoded.key);
    input_.erase(0, decoded.length);
  }
}

void TerminalDevice::SettlePartialInput() {
  DecodeInput(false);
  while (!input_.empty()) {
    const Wait wait = WaitForInput(termcodec::kEscapeTimeoutMs);
    DecodeInput(wait == Wait::kTimeout);
    if (wait == Wait::kInterrupted && output_lost_) {
      input_.clear();
      return;
    }
  }
}

int TerminalDevice::ReadKey(const termcodec::TextScreen& screen) {
  if (!active_ || suspended_ || output_lost_) {
    PollTermination();
    return termcodec::kKeyFailed;
  }
  for (;;) {
    Present(screen);
    SettlePartialInput();
    // The window may have got too small since the keys were read: they are dropped too.
    if (TooSmall()) DropKeysInSmallWindow();
    if (!keys_.empty()) {
      const int key = keys_.front();
      keys_.pop_front();
      return key;
    }
    const Wait wait = WaitForInput(-1);
    if (wait == Wait::kInterrupted && output_lost_) return termcodec::kKeyFailed;
  }
}

bool TerminalDevice::KeyWaiting() {
  PollTermination();
  if (!active_ || suspended_ || output_lost_) return false;
  while (keys_.empty() && WaitForInput(0) == Wait::kInput) {
    SettlePartialInput();
  }
  SettlePartialInput();
  if (TooSmall()) DropKeysInSmallWindow();  // a read would drop them and wait for another
  return !keys_.empty();
}

// The window cannot show the screen, so no exit question can be asked: Esc, F3 and Ctrl+C
// end the program as its Yes would. A user who cannot make the window larger is not
// caught in it.
void TerminalDevice::DropKeysInSmallWindow() {
  bool leave = false;
  for (const int key : keys_) {
    leave = leave || key == termcodec::kKeyFailed ||
            termcodec::ScanOf(key) == termcodec::scan::kEsc ||
            termcodec::ScanOf(key) == termcodec::scan::kF3;
  }
  keys_.clear();
  if (!leave) return;
  input_.clear();
  if (g_small_window_exit != nullptr) g_small_window_exit();
  ExitProcess(0);
}

void TerminalDevice::Bell() {
  if (active_ && !suspended_) Write("\a");
}

void TerminalDevice::Suspend(const termcodec::TextScreen& screen) {
  if (!active_ || suspended_) return;
  Present(screen);
  std::string out;
  AppendLend(out, screen);
  Write(out);
  signals::SetLent(true);
  // Should this fail, the modes stay raw: the child still runs, its input is only not
  // line-edited, and there is no one to tell but the screen the child is about to use.
  tcsetattr(kInputFd, TCSADRAIN, &saved_);
  suspended_ = true;
}

void TerminalDevice::AppendLend(std::string& out, const termcodec::TextScreen& screen) {
  // The child writes from the screen's cursor on, in the colours of the cell there, as
  // the PC's standard output did.
  const int row = screen.ScreenRow(), column = screen.ScreenColumn();
  termcodec::AppendAttributeChange(out, -1, screen.AttrAt(row, column));
  termcodec::AppendCursorMove(out, row, column);
  out += termcodec::kTerminalLend;
}

void TerminalDevice::RedrawIfContinued(const termcodec::TextScreen& screen) {
  if (!signals::TakeContinued()) return;
  ReadSize();
  writer_.Invalidate();
  too_small_shown_ = false;
  if (!active_ || !suspended_ || screen_released_ || output_lost_) return;
  // The child's output since it started is gone with the screen; the program's screen
  // comes back under it, and the child goes on writing from the cursor.
  std::string out;
  if (!TooSmall()) {
    writer_.Update(screen.Cells(), {screen.ScreenRow(), screen.ScreenColumn(), true}, out);
  }
  AppendLend(out, screen);
  Write(out);
  writer_.Invalidate();
}

void TerminalDevice::Resume() {
  if (!active_ || !suspended_) return;
  signals::SetLent(false);
  tcsetattr(kInputFd, TCSADRAIN, &raw_);
  Write(screen_released_ ? termcodec::kTerminalEnter : std::string_view("\x1b[?7l\x1b[?25l"));
  screen_released_ = false;
  suspended_ = false;
  if (WakePending() && signals::TakeResize()) HandleResize();
  ReadSize();
  writer_.Invalidate();
  too_small_shown_ = false;
}

void TerminalDevice::ReleaseForReplacement() {
  if (!active_ || !suspended_ || screen_released_) return;
  // The new program starts on a clean screen, as this one leaves it.
  std::string out(termcodec::kTerminalLeave);
  out += kClearScreen;
  Write(out);
  screen_released_ = true;
}

void TerminalDevice::Shutdown() {
  if (!active_) return;
  active_ = false;
  // Disarmed first: a stop from now on finds the terminal being restored, and its
  // continue must not take it back into raw mode.
  signals::DisarmRestore();
  // Given back at a stop, the terminal already has its own modes and screen.
  if (signals::LeftAtStop()) return;
  Write(termcodec::kTerminalLeave);
  tcsetattr(kInputFd, TCSADRAIN, &saved_);
}

void TerminalDevice::ClearAfterShutdown() {
  if (started_ && !active_) Write(kClearScreen);
}

}  // namespace

void RedrawAfterContinue() {
  if (g_terminal != nullptr && &Device() == g_terminal) g_terminal->RedrawIfContinued(Screen());
}

void ClearScreenAfterConsole() {
  if (g_terminal != nullptr) g_terminal->ClearAfterShutdown();
}

void SetSmallWindowExitHandler(SmallWindowExitHandler handler) { g_small_window_exit = handler; }

void ReleaseTerminalForReplacement() {
  if (g_terminal != nullptr && &Device() == g_terminal) g_terminal->ReleaseForReplacement();
}

bool StartTerminalConsole(std::string& error) {
  static bool exit_hook = false;
  if (g_terminal == nullptr) g_terminal = new TerminalDevice;
  if (!g_terminal->Start(error)) return false;
  if (!exit_hook) {
    if (std::atexit(RestoreAtExit) != 0) {
      g_terminal->Shutdown();
      error = "cannot register the terminal's restore at exit";
      return false;
    }
    exit_hook = true;
  }
  InstallDevice(g_terminal);
  return true;
}

}  // namespace platform
