// The real console device on Windows: a console screen buffer of the program's own (the
// console's own screen comes back at the end, as a terminal's alternate screen does),
// written cell by cell from the 80 x 25 image with WriteConsoleOutputW, and the keyboard
// read with ReadConsoleInputW, whose events carry the PC's own scan codes.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "platform/termination.h"
#include "platform/windows/console_control.h"
#include "platform/windows/console_device.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/utf16.h"
#include "platform/windows/win_api.h"
#include "termcodec/cp437.h"
#include "termcodec/keys.h"
#include "termcodec/terminal_writer.h"
#include "termcodec/text_screen.h"

namespace platform {
namespace {

namespace control = windows::console_control;
using termcodec::kScreenColumns;
using termcodec::kScreenRows;

// The UTF-16 glyph of each code page 437 byte.
std::array<wchar_t, 256> GlyphTable() {
  std::array<wchar_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const std::wstring wide = windows::Wide(termcodec::Cp437Glyph(static_cast<std::uint8_t>(b)));
    table[static_cast<std::size_t>(b)] = wide.size() == 1 ? wide[0] : L'?';
  }
  return table;
}

// The PC's attribute byte as the console's: the same colour bits. The PC's bit 7 makes
// the text blink, which a console cannot show; there it would brighten the background.
WORD ConsoleAttribute(std::uint8_t attribute) { return static_cast<WORD>(attribute & 0x7F); }

// The cursor shape's start and end lines (of an 8-line cell) as the console's share of
// the cell; the hidden bit hides it.
CONSOLE_CURSOR_INFO CursorInfo(std::uint16_t shape) {
  CONSOLE_CURSOR_INFO info{};
  info.bVisible = (shape & termcodec::kCursorHidden) == 0;
  const int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
  int lines = end >= start ? end - start + 1 : 8;
  if (lines > 8) lines = 8;
  info.dwSize = static_cast<DWORD>(lines * 100 / 8);
  if (info.dwSize < 1) info.dwSize = 1;
  return info;
}

class WindowsConsoleDevice final : public ConsoleDevice {
 public:
  bool Start(std::string& error);

  void Present(const termcodec::TextScreen& screen) override;
  int ReadKey(const termcodec::TextScreen& screen) override;
  bool KeyWaiting() override;
  void Bell() override;
  void Suspend(const termcodec::TextScreen& screen) override;
  void Resume() override;
  void Shutdown() override;
  void Release();
  void ClearAfterShutdown();
  HANDLE BufferForChild() const { return active_ && !released_ ? buffer_ : nullptr; }

 private:
  bool TooSmall() const { return rows_ < kScreenRows || columns_ < kScreenColumns; }
  void ReadSize();
  void Invalidate() { shown_valid_ = false; }
  // Takes every event waiting in the console's input; false when the input is gone.
  bool TakeInput();
  // Waits for input or a control event; false when the input is gone.
  bool Wait(DWORD milliseconds);
  void DropKeysInSmallWindow();
  void ShowTooSmall();
  void SetRawInput() const;

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE original_ = INVALID_HANDLE_VALUE;  // the console's own screen buffer
  HANDLE buffer_ = INVALID_HANDLE_VALUE;    // the program's
  DWORD saved_input_mode_ = 0;
  bool started_ = false;
  bool active_ = false;
  bool suspended_ = false;
  bool released_ = false;
  bool input_lost_ = false;
  int rows_ = kScreenRows, columns_ = kScreenColumns;
  SHORT top_ = 0, left_ = 0;  // the window's corner in the buffer
  bool too_small_shown_ = false;
  std::array<wchar_t, 256> glyphs_ = GlyphTable();
  termcodec::ScreenCells shown_{};  // what the buffer shows, when shown_valid_
  bool shown_valid_ = false;
  int shown_row_ = -1, shown_column_ = -1;
  std::uint16_t shown_shape_ = 0xFFFF;
  std::deque<int> keys_;
};

WindowsConsoleDevice* g_console = nullptr;  // never destroyed: atexit uses it
SmallWindowExitHandler g_small_window_exit = nullptr;

void RestoreAtExit() {
  if (g_console != nullptr) g_console->Shutdown();
}

void WindowsConsoleDevice::SetRawInput() const {
  // Keys as events, Ctrl+C among them; no line editing, echo, mouse or quick edit
  // selection; size changes reported.
  (void)SetConsoleMode(input_, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
}

bool WindowsConsoleDevice::Start(std::string& error) {
  if (active_) return true;
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  original_ = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (input_ == INVALID_HANDLE_VALUE || input_ == nullptr || !GetConsoleMode(input_, &mode)) {
    error = "standard input is not a console";
    return false;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (original_ == INVALID_HANDLE_VALUE || original_ == nullptr ||
      !GetConsoleScreenBufferInfo(original_, &info)) {
    error = "standard output is not a console";
    return false;
  }
  saved_input_mode_ = mode;
  if (!control::Install()) {
    error = "cannot install the console's control handler";
    return false;
  }
  // Inheritable: a child started while the program runs writes on it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  buffer_ =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer_ == INVALID_HANDLE_VALUE) {
    error = "cannot make a console screen buffer";
    return false;
  }
  // The program's buffer is as large as the window: no scroll bars, and a resize of the
  // window resizes it (a size event).
  const COORD window_size = {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                             static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  (void)SetConsoleScreenBufferSize(buffer_, window_size);
  if (!SetConsoleActiveScreenBuffer(buffer_)) {
    CloseHandle(buffer_);
    buffer_ = INVALID_HANDLE_VALUE;
    error = "cannot show the program's console screen buffer";
    return false;
  }
  SetRawInput();
  started_ = true;
  active_ = true;
  suspended_ = false;
  released_ = false;
  input_lost_ = false;
  ReadSize();
  Invalidate();
  too_small_shown_ = false;
  return true;
}

void WindowsConsoleDevice::ReadSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(buffer_, &info)) {
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
    top_ = info.srWindow.Top;
    left_ = info.srWindow.Left;
  } else {
    rows_ = kScreenRows;
    columns_ = kScreenColumns;
    top_ = left_ = 0;
  }
}

void WindowsConsoleDevice::ShowTooSmall() {
  // The whole window cleared and the message word-wrapped into it, the cursor hidden.
  const DWORD cells = static_cast<DWORD>(rows_ > 0 ? rows_ : 1) * (columns_ > 0 ? columns_ : 1);
  DWORD done = 0;
  const COORD corner = {left_, top_};
  (void)FillConsoleOutputCharacterW(buffer_, L' ', cells, corner, &done);
  (void)FillConsoleOutputAttribute(buffer_, 0x07, cells, corner, &done);
  const std::string text = termcodec::TooSmallMessage(rows_, columns_);
  const std::size_t width = columns_ > 0 ? static_cast<std::size_t>(columns_) : 1;
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(line), line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(line), line.clear();
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < rows_; ++i) {
    const std::wstring wide = windows::Wide(lines[i]);
    const COORD at = {left_, static_cast<SHORT>(top_ + static_cast<SHORT>(i))};
    (void)WriteConsoleOutputCharacterW(buffer_, wide.data(), static_cast<DWORD>(wide.size()), at,
                                       &done);
  }
  CONSOLE_CURSOR_INFO hidden = CursorInfo(termcodec::kCursorHidden);
  (void)SetConsoleCursorInfo(buffer_, &hidden);
  shown_shape_ = termcodec::kCursorHidden;
}

void WindowsConsoleDevice::Present(const termcodec::TextScreen& screen) {
  PollTermination();
  if (!active_ || suspended_) return;
  if (TooSmall()) {
    if (!too_small_shown_) {
      ShowTooSmall();
      too_small_shown_ = true;
      Invalidate();
    }
    return;
  }
  too_small_shown_ = false;
  const termcodec::ScreenCells& cells = screen.Cells();
  // Only the rows from the first changed one to the last: nothing when no cell changed.
  int first = 0, last = kScreenRows - 1;
  if (shown_valid_) {
    constexpr std::size_t kRowBytes = kScreenColumns * 2;
    while (first < kScreenRows &&
           std::equal(cells.begin() + first * kRowBytes, cells.begin() + (first + 1) * kRowBytes,
                      shown_.begin() + first * kRowBytes)) {
      ++first;
    }
    while (last >= first &&
           std::equal(cells.begin() + last * kRowBytes, cells.begin() + (last + 1) * kRowBytes,
                      shown_.begin() + last * kRowBytes)) {
      --last;
    }
  }
  if (first <= last) {
    std::vector<CHAR_INFO> out(static_cast<std::size_t>((last - first + 1) * kScreenColumns));
    for (int row = first; row <= last; ++row) {
      for (int column = 0; column < kScreenColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>(row * kScreenColumns + column);
        CHAR_INFO& cell = out[static_cast<std::size_t>((row - first) * kScreenColumns + column)];
        cell.Char.UnicodeChar = glyphs_[cells[at * 2]];
        cell.Attributes = ConsoleAttribute(cells[at * 2 + 1]);
      }
    }
    const COORD size = {static_cast<SHORT>(kScreenColumns), static_cast<SHORT>(last - first + 1)};
    SMALL_RECT region = {left_, static_cast<SHORT>(top_ + first),
                         static_cast<SHORT>(left_ + kScreenColumns - 1),
                         static_cast<SHORT>(top_ + last)};
    (void)WriteConsoleOutputW(buffer_, out.data(), size, COORD{0, 0}, &region);
    shown_ = cells;
    shown_valid_ = true;
  }
  const int row = screen.ScreenRow(), column = screen.ScreenColumn();
  if (row != shown_row_ || column != shown_column_) {
    (void)SetConsoleCursorPosition(
        buffer_, COORD{static_cast<SHORT>(left_ + column - 1), static_cast<SHORT>(top_ + row - 1)});
    shown_row_ = row;
    shown_column_ = column;
  }
  if (screen.CursorShape() != shown_shape_) {
    const CONSOLE_CURSOR_INFO info = CursorInfo(screen.CursorShape());
    (void)SetConsoleCursorInfo(buffer_, &info);
    shown_shape_ = screen.CursorShape();
  }
}

bool WindowsConsoleDevice::TakeInput() {
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0) {
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, records, 64, &got)) break;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& record = records[i];
      if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        const int rows = rows_, columns = columns_;
        ReadSize();
        if (rows != rows_ || columns != columns_) {
          Invalidate();
          too_small_shown_ = false;
        }
        continue;
      }
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      const std::optional<int> code = windows::KeyOfConsoleEvent(
          {key.wVirtualKeyCode, key.wVirtualScanCode, static_cast<char16_t>(key.uChar.UnicodeChar),
           key.dwControlKeyState});
      if (!code) continue;
      for (WORD n = 0; n < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++n)
        keys_.push_back(*code);
    }
    // Keys typed while the screen cannot be seen are dropped at once; some end the program.
    if (TooSmall()) DropKeysInSmallWindow();
  }
  return true;
}

bool WindowsConsoleDevice::Wait(DWORD milliseconds) {
  const HANDLE handles[2] = {input_, control::WakeEvent()};
  const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, milliseconds);
  if (woke == WAIT_FAILED) {
    // The console is gone: the program ends as on a closed window, through its clean-up.
    input_lost_ = true;
    control::RaiseTermination(control::kHangUp);
    PollTermination();
    return false;
  }
  PollTermination();
  for (int n = control::TakeInterruptKeys(); n > 0; --n) keys_.push_back(termcodec::kKeyFailed);
  if (woke == WAIT_OBJECT_0) TakeInput();
  return true;
}

int WindowsConsoleDevice::ReadKey(const termcodec::TextScreen& screen) {
  if (!active_ || suspended_ || input_lost_) {
    PollTermination();
    return termcodec::kKeyFailed;
  }
  for (;;) {
    Present(screen);
    TakeInput();
    if (TooSmall()) DropKeysInSmallWindow();
    if (!keys_.empty()) {
      const int key = keys_.front();
      keys_.pop_front();
      return key;
    }
    if (!Wait(INFINITE)) return termcodec::kKeyFailed;
  }
}

bool WindowsConsoleDevice::KeyWaiting() {
  PollTermination();
  if (!active_ || suspended_ || input_lost_) return false;
  (void)Wait(0);
  if (TooSmall()) DropKeysInSmallWindow();
  return !keys_.empty();
}

// The window cannot show the screen, so no exit question can be asked: Esc, F3 and Ctrl+C
// end the program as its Yes would.
void WindowsConsoleDevice::DropKeysInSmallWindow() {
  bool leave = false;
  for (const int key : keys_) {
    leave = leave || key == termcodec::kKeyFailed ||
            termcodec::ScanOf(key) == termcodec::scan::kEsc ||
            termcodec::ScanOf(key) == termcodec::scan::kF3;
  }
  keys_.clear();
  if (!leave) return;
  if (g_small_window_exit != nullptr) g_small_window_exit();
  ExitProcess(0);
}

void WindowsConsoleDevice::Bell() {
  if (!active_ || suspended_) return;
  DWORD done = 0;
  (void)WriteConsoleW(buffer_, L"\a", 1, &done, nullptr);
}

void WindowsConsoleDevice::Suspend(const termcodec::TextScreen& screen) {
  if (!active_ || suspended_) return;
  Present(screen);
  // The child writes from the screen's cursor on, in the colours of the cell there, as
  // the PC's standard output did, with the cursor shown and the console's own modes.
  const int row = screen.ScreenRow(), column = screen.ScreenColumn();
  (void)SetConsoleTextAttribute(buffer_, ConsoleAttribute(screen.AttrAt(row, column)));
  (void)SetConsoleCursorPosition(
      buffer_, COORD{static_cast<SHORT>(left_ + column - 1), static_cast<SHORT>(top_ + row - 1)});
  const CONSOLE_CURSOR_INFO shown = CursorInfo(termcodec::kCursorUnderline);
  (void)SetConsoleCursorInfo(buffer_, &shown);
  (void)SetConsoleMode(input_, saved_input_mode_);
  control::SetLent(true);
  suspended_ = true;
}

void WindowsConsoleDevice::Resume() {
  if (!active_ || !suspended_) return;
  control::SetLent(false);
  if (released_) {
    (void)SetConsoleActiveScreenBuffer(buffer_);
    released_ = false;
  }
  SetRawInput();
  // Keys typed for the child are not the program's.
  (void)FlushConsoleInputBuffer(input_);
  suspended_ = false;
  ReadSize();
  Invalidate();
  shown_row_ = shown_column_ = -1;
  shown_shape_ = 0xFFFF;
  too_small_shown_ = false;
}

void WindowsConsoleDevice::Release() {
  if (!active_ || !suspended_ || released_) return;
  // The new program starts on the console's own screen, cleared, as this one leaves it.
  (void)SetConsoleActiveScreenBuffer(original_);
  released_ = true;
  started_ = true;
  ClearAfterShutdown();
}

void WindowsConsoleDevice::Shutdown() {
  if (!active_) return;
  active_ = false;
  control::SetLent(false);
  (void)SetConsoleActiveScreenBuffer(original_);
  (void)SetConsoleMode(input_, saved_input_mode_);
  CloseHandle(buffer_);
  buffer_ = INVALID_HANDLE_VALUE;
}

void WindowsConsoleDevice::ClearAfterShutdown() {
  if (!started_ || (active_ && !released_)) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(original_, &info)) return;
  const SMALL_RECT& window = info.srWindow;
  const COORD corner = {window.Left, window.Top};
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  DWORD done = 0;
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    const COORD at = {window.Left, row};
    (void)FillConsoleOutputCharacterW(original_, L' ', width, at, &done);
    (void)FillConsoleOutputAttribute(original_, info.wAttributes, width, at, &done);
  }
  (void)SetConsoleCursorPosition(original_, corner);
}

}  // namespace

HANDLE windows::ConsoleBufferForChild() {
  return g_console != nullptr && &Device() == g_console ? g_console->BufferForChild() : nullptr;
}

void RedrawAfterContinue() {}  // Windows stops no process from the keyboard

void ClearScreenAfterConsole() {
  if (g_console != nullptr) g_console->ClearAfterShutdown();
}

void SetSmallWindowExitHandler(SmallWindowExitHandler handler) { g_small_window_exit = handler; }

void ReleaseTerminalForReplacement() {
  if (g_console != nullptr && &Device() == g_console) g_console->Release();
}

bool StartTerminalConsole(std::string& error) {
  static bool exit_hook = false;
  if (g_console == nullptr) g_console = new WindowsConsoleDevice;
  if (!g_console->Start(error)) return false;
  if (!exit_hook) {
    if (std::atexit(RestoreAtExit) != 0) {
      g_console->Shutdown();
      error = "cannot register the console's restore at exit";
      return false;
    }
    exit_hook = true;
  }
  InstallDevice(g_console);
  return true;
}

}  // namespace platform
