// Child programs on Windows: started with CreateProcessW from an argument vector (never
// through a shell, batch files through the system's cmd.exe), found through the drive
// table or, for a bare name, in the absolute directories of PATH only. Windows has no
// exec: a program that is to take this one's place is started and waited for, and its
// exit code becomes this program's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "platform/termination.h"
#include "platform/windows/child_start.h"
#include "platform/windows/console_control.h"
#include "platform/windows/console_device.h"
#include "platform/windows/dos_paths.h"
#include "platform/windows/error_status.h"
#include "platform/windows/host_files.h"

namespace platform {

namespace {

// How long a child has to end after the console's close reached it too.
constexpr DWORD kChildGraceMilliseconds = 3000;

bool IsRegularFile(const std::string& host_path) {
  const auto attributes = windows::AttributesOf(host_path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A bare name is looked for in each absolute PATH directory, as given and, without an
// extension, as a .COM, .EXE, .BAT or .CMD file, ignoring case; never FORMAT.COM. Empty and
// relative entries, and the current directory that Windows itself would search first, are skipped:
// a program planted there is never run.
bool SearchPath(const std::string& name, std::string& found, int& error) {
  // The system's own FORMAT.COM formats the real drive of a letter, never a slot of the
  // drive table: it is not looked for, so that the program's own format command runs.
  for (const char* format : {"FORMAT", "FORMAT.COM", "FORMAT.EXE"}) {
    if (dos_paths::EqualsIgnoreCase(name, format)) {
      error = ENOENT;
      return false;
    }
  }
  const std::string search = windows::Environment("PATH").value_or(std::string());
  std::vector<std::string> names = {name};
  if (name.find('.') == std::string::npos) {
    for (const char* extension : {".COM", ".EXE", ".BAT", ".CMD"})
      names.push_back(name + extension);
  }
  bool not_executable = false;
  std::size_t start = 0;
  while (start <= search.size()) {
    std::size_t end = search.find(';', start);
    if (end == std::string::npos) end = search.size();
    std::string dir = search.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
      dir = dir.substr(1, dir.size() - 2);
    if (!windows::IsAbsoluteHostPath(dir)) continue;
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    for (const std::string& candidate_name : names) {
      const std::string entry = dos_paths::FindEntryIgnoreCase(dir, candidate_name);
      if (entry.empty()) continue;
      const std::string candidate = (dir.back() == '\\' ? dir : dir + "\\") + entry;
      if (IsRegularFile(candidate)) {
        found = candidate;
        return true;
      }
      not_executable = true;
    }
  }
  error = not_executable ? ENOEXEC : ENOENT;
  return false;
}

// The host file to run for a program name. A bare name goes through PATH; any other
// name is a DOS path through the drive table, else a host path as it is.
bool LocateProgram(const std::string& name, std::string& host, int& error) {
  error = ENOENT;
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  if (name.find_first_of("\\/:") == std::string::npos) return SearchPath(name, host, error);
  if (!ResolvePath(name, host)) {
    if (!windows::IsAbsoluteHostPath(name)) return false;
    host = windows::BackslashPath(name);
  }
  const auto attributes = windows::AttributesOf(host);
  if (!attributes) return false;
  if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = ENOEXEC;
    return false;
  }
  return true;
}

// This program is ending while the child runs: the child goes first, so that nothing
// writes on after the clean-up has removed the work files. The console's event reached
// it too; one that has not ended within the grace is ended.
void EndChild(HANDLE child) {
  if (WaitForSingleObject(child, kChildGraceMilliseconds) != WAIT_OBJECT_0) {
    TerminateProcess(child, 128 + PendingTermination());
    WaitForSingleObject(child, INFINITE);
  }
}

// Starts the host file and waits for it, the console lent to it. -1 with `error` when it
// could not be started.
int Spawn(const std::string& program, const std::vector<std::string>& args,
          windows::ChildHandles handles, int& error) {
  Device().Suspend(Screen());
  std::fflush(stdout);
  std::fflush(stderr);
  // While the program's screen is shown, the child writes on it from the cursor on.
  if (const HANDLE buffer = windows::ConsoleBufferForChild()) {
    if (handles.output == nullptr) handles.output = buffer;
    if (handles.error == nullptr) handles.error = buffer;
  }
  const windows::UniqueHandle child = windows::StartChild(program, args, handles, {}, error);
  if (!child.IsOpen()) {
    Device().Resume();
    return -1;
  }
  const HANDLE waits[2] = {child.get(), windows::console_control::WakeEvent()};
  for (;;) {
    if (PendingTermination() != 0) {
      EndChild(child.get());
      Device().Resume();
      PollTermination();
    }
    const DWORD woke = WaitForMultipleObjects(waits[1] != nullptr ? 2 : 1, waits, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_FAILED) {
      error = windows::CodeOfWindowsError(GetLastError());
      Device().Resume();
      return -1;
    }
  }
  DWORD code = 0;
  const bool known = GetExitCodeProcess(child.get(), &code);
  Device().Resume();
  if (!known) {
    error = windows::CodeOfWindowsError(GetLastError());
    return -1;
  }
  return windows::StatusOfExitCode(code);
}

// A failed start (-1) tells its caller why.
int Reported(int result, int error, Result* failure) {
  if (result == -1 && failure != nullptr) *failure = windows::ResultOfCode(error);
  return result;
}

int SpawnRedirected(const std::string& program, std::string_view input, std::string_view output,
                    const std::vector<std::string>& args, int& error) {
  const windows::UniqueHandle in = windows::InheritableFile(std::string(input), false, error);
  if (!in.IsOpen()) return -1;
  const windows::UniqueHandle out = windows::InheritableFile(std::string(output), true, error);
  if (!out.IsOpen()) return -1;
  return Spawn(program, args, {in.get(), out.get(), out.get()}, error);
}

}  // namespace

int RunChild(const std::vector<std::string>& args, Result* failure) {
  int error = ENOENT;
  std::string program;
  if (args.empty() || !LocateProgram(args[0], program, error)) return Reported(-1, error, failure);
  return Reported(Spawn(program, args, {}, error), error, failure);
}

int RunRedirected(std::string_view input, std::string_view output,
                  const std::vector<std::string>& args, Result* failure) {
  int error = ENOENT;
  std::string program;
  if (args.empty() || !LocateProgram(args[0], program, error)) return Reported(-1, error, failure);
  return Reported(SpawnRedirected(program, input, output, args, error), error, failure);
}

int RunRedirectedFile(const std::string& host_file, std::string_view input, std::string_view output,
                      const std::vector<std::string>& args, Result* failure) {
  int error = ENOENT;
  if (args.empty()) return Reported(-1, error, failure);
  return Reported(SpawnRedirected(host_file, input, output, args, error), error, failure);
}

int ReplaceProgram(const std::vector<std::string>& args, Result* failure) {
  int error = ENOENT;
  std::string program;
  if (args.empty() || !LocateProgram(args[0], program, error)) return Reported(-1, error, failure);
  // The new program gets the console as it was before this one started, its screen
  // cleared; this program only waits for it and ends with its status.
  Device().Suspend(Screen());
  ReleaseTerminalForReplacement();
  std::fflush(stdout);
  std::fflush(stderr);
  const windows::UniqueHandle child = windows::StartChild(program, args, {}, {}, error);
  if (!child.IsOpen()) {
    Device().Resume();
    return Reported(-1, error, failure);
  }
  WaitForSingleObject(child.get(), INFINITE);
  DWORD code = 0;
  const int status = GetExitCodeProcess(child.get(), &code) ? windows::StatusOfExitCode(code) : 255;
  // As after an exec, nothing of this program runs any more: no exit handlers.
  Device().Shutdown();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace platform
