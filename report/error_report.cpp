// The ERROR dialog for the program's messages, its consistency checks and failed program
// starts. Messages are composed once into the two shared buffers and shown literally.
#include "report/error_report.h"

#include <cstdarg>
#include <cstdio>

#include "platform/screen.h"

namespace report {

int ExitStatus = 0;
int PendingExitStatus = 0;

namespace {

ExitRoutine InstalledExitRoutine = nullptr;

constexpr int kBufferSize = kErrorTextLimit + 1;
char MessageBuffer[kBufferSize];   // the message of ReportError, the caller's of AssertFailed
char ComposedBuffer[kBufferSize];  // AssertFailed's composed text, ReportSpawnError's text

// vsnprintf cuts a longer text at 799 characters and always terminates it.
void FormatIntoV(char (&buffer)[kBufferSize], const char* format, va_list args) {
  if (std::vsnprintf(buffer, kBufferSize, format, args) < 0) buffer[0] = '\0';
}

void FormatInto(char (&buffer)[kBufferSize], const char* format, ...) CONSOLE_PRINTF(2, 3);
void FormatInto(char (&buffer)[kBufferSize], const char* format, ...) {
  CONSOLE_FORMAT_ARGS(FormatIntoV, buffer, format);
}

void ShowErrorText(int level, const char* text) {
  if (level >= 2) PendingExitStatus = ExitStatus;
  console::PushColors(console::kLightGrey, console::kRed);
  console::ShowError("ERROR", "%s", text);
  console::PopColors();
}

void EndWhenFatal(int level) {
  if (level >= 2) EndProgram(ExitStatus);
}

// The error numbers the explanations are written for: those of the DOS C library, which
// the system codes of the program's results keep (platform/io_status.h).
constexpr int kNoSuchFile = 2;
constexpr int kArgumentsTooLong = 7;
constexpr int kNotExecutable = 8;
constexpr int kNoMemory = 12;
constexpr int kInvalidMode = 22;

const char* SpawnErrorText(int error_number) {
  switch (error_number) {
    case kNoSuchFile:
      return "The file or path is not found.";
    case kArgumentsTooLong:
      return "In MS-DOS, the argument list exceeds 128 bytes, \n"
             "or the space required for the environment \ninformation exceeds 32K.";
    case kNotExecutable:
      return "The specified file is not executable\n"
             "or has an invalid executable-file format.";
    case kNoMemory:
      return "Not enough memory is available\nto execute the child process.";
    case kInvalidMode:
      return "The mode argument is invalid.";
    default:
      return nullptr;
  }
}

}  // namespace

void SetExitRoutine(ExitRoutine routine) { InstalledExitRoutine = routine; }

void EndProgram(int status) {
  if (InstalledExitRoutine != nullptr) InstalledExitRoutine(status);
  platform::ExitProcess(status);  // the routine does not return; without one, end here
}

void ReportError(int level, const char* format, ...) {
  CONSOLE_FORMAT_ARGS(FormatIntoV, MessageBuffer, format);
  ShowErrorText(level, MessageBuffer);
  EndWhenFatal(level);
}

void AssertFailed(const char* source, int line, int level, const char* format, ...) {
  CONSOLE_FORMAT_ARGS(FormatIntoV, MessageBuffer, format);
  FormatInto(ComposedBuffer, "%s\nF=%s, l=%d.", MessageBuffer, source, line);
  ShowErrorText(level, ComposedBuffer);
  EndWhenFatal(level);
}

void ReportSpawnError(int error_number) {
  if (const char* text = SpawnErrorText(error_number)) {
    FormatInto(ComposedBuffer, "%s", text);
  } else {
    FormatInto(ComposedBuffer, "Err No = %d", error_number);
  }
  ShowErrorText(1, ComposedBuffer);
}

}  // namespace report
