// Child programs of the command-line tools on Windows, and the console control events
// that end a tool: Ctrl+C and Ctrl+Break are recorded as INT, the console's close as HUP,
// log-off and shutdown as TERM, and the tool ends with 128 + that number, as on POSIX.
#include "platform/tool_process.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/windows/child_start.h"
#include "platform/windows/console_control.h"
#include "platform/windows/error_status.h"
#include "platform/windows/utf16.h"

namespace platform {

namespace {

namespace control = windows::console_control;

std::atomic<int> recorded_signal{0};
std::atomic<bool> end_at_once{false};
std::atomic<int> holds{0};

constexpr DWORD kChildGraceMilliseconds = 3000;

int NumberOfEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return control::kInterrupt;
    case CTRL_CLOSE_EVENT:
      return control::kHangUp;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return control::kTerminate;
    default:
      return 0;
  }
}

BOOL WINAPI OnToolControl(DWORD event) {
  const int number = NumberOfEvent(event);
  if (number == 0) return FALSE;
  int none = 0;
  recorded_signal.compare_exchange_strong(none, number);
  if (end_at_once.load() && holds.load() == 0) std::_Exit(128 + number);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // A close, log-off or shutdown ends the process when the handler returns: the tool
  // gets the few seconds the system gives to remove what it made and end by itself.
  Sleep(INFINITE);
  return TRUE;
}

void InstallToolHandler() {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(OnToolControl, TRUE) != 0;
}

// This process's environment with `settings` in place of the same names (which Windows
// compares ignoring case), as a UTF-16 block.
std::wstring MergedEnvironment(const EnvironmentSettings& settings) {
  std::wstring block;
  wchar_t* current = GetEnvironmentStringsW();
  auto same_name = [](std::wstring_view entry, const std::wstring& name) {
    if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (towupper(entry[i]) != towupper(name[i])) return false;
    }
    return true;
  };
  for (const wchar_t* entry = current; entry != nullptr && *entry != L'\0';) {
    const std::wstring_view text(entry);
    bool replaced = false;
    for (const auto& [name, value] : settings)
      replaced = replaced || same_name(text, windows::Wide(name));
    if (!replaced) {
      block.append(text);
      block.push_back(L'\0');
    }
    entry += text.size() + 1;
  }
  if (current != nullptr) FreeEnvironmentStringsW(current);
  for (const auto& [name, value] : settings) {
    block += windows::Wide(name + "=" + value);
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// A file for the child's standard error, gone when closed.
windows::UniqueHandle CaptureFile() {
  wchar_t directory[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH, directory) == 0 || GetTempFileNameW(directory, L"qtc", 0, name) == 0) {
    return {};
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return windows::UniqueHandle(CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

void ReadBack(HANDLE file, std::string& text) {
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return;
  char chunk[16384];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
}

bool IsAbsolute(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
         path.rfind("\\\\", 0) == 0;
}

}  // namespace

ToolChildRun RunToolChild(const std::vector<std::string>& args, const EnvironmentSettings& settings,
                          const std::string& input) {
  ToolChildRun run;
  if (args.empty() || !IsAbsolute(args[0])) {
    run.start = windows::ResultOfCode(ENOENT);
    return run;
  }
  int error = 0;
  const windows::UniqueHandle in =
      windows::InheritableFile(input == "/dev/null" ? std::string("NUL") : input, false, error);
  if (!in.IsOpen()) {
    run.start = windows::ResultOfCode(error);
    return run;
  }
  const windows::UniqueHandle out = windows::InheritableFile("NUL", true, error);
  const windows::UniqueHandle capture = CaptureFile();
  if (!out.IsOpen() || !capture.IsOpen()) {
    run.start = windows::LastWindowsError();
    return run;
  }
  const windows::UniqueHandle child = windows::StartChild(
      args[0], args, {in.get(), out.get(), capture.get()}, MergedEnvironment(settings), error);
  if (!child.IsOpen()) {
    run.start = windows::ResultOfCode(error);
    return run;
  }
  // A termination reached the child through the console too; one that has not ended
  // within the grace is ended, so that none outlives this tool.
  ULONGLONG end_at = 0;
  while (WaitForSingleObject(child.get(), 100) == WAIT_TIMEOUT) {
    if (recorded_signal.load() == 0) continue;
    if (end_at == 0) {
      end_at = GetTickCount64() + kChildGraceMilliseconds;
    } else if (GetTickCount64() >= end_at) {
      TerminateProcess(child.get(), 128 + recorded_signal.load());
    }
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(child.get(), &code)) {
    run.start = windows::LastWindowsError();
    return run;
  }
  ReadBack(capture.get(), run.errors);
  run.status = windows::StatusOfExitCode(code);
  return run;
}

void WatchTerminations() { InstallToolHandler(); }

int TerminationSignal() { return recorded_signal.load(); }

void EndOnTerminations() {
  end_at_once.store(true);
  InstallToolHandler();
}

TerminationHold::TerminationHold() { holds.fetch_add(1); }

TerminationHold::~TerminationHold() {
  if (holds.fetch_sub(1) == 1 && end_at_once.load() && recorded_signal.load() != 0) {
    std::_Exit(128 + recorded_signal.load());
  }
}

}  // namespace platform
