// Start-up and the one exit routine of every run: the work directory removed, the screen
// reset, the closing line.
#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/datafile.h"
#include "diskettes/diskettes.h"
#include "flow/quenby.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "report/error_report.h"
#include "screens/texts.h"
#include "screens/vendor_texts.h"
#include "termcodec/cp437.h"
#include "termcodec/shown_text.h"

namespace quenby {

void StartUp() {
  report::ExitStatus = 1;
  // A fatal report and the exit question end the process through this routine.
  report::SetExitRoutine(ExitProgram);
  LocateScreenMemory();
  console::SetCursorShape(termcodec::kCursorHidden);
  console::SetColors(console::kGreen, console::kBlack);
  console::DiscardTypeAhead();
}

// The screen is the console's own cell image, which the screen save copies directly:
// there is no adapter to tell apart and no address to choose.
void LocateScreenMemory() {}

void RemoveTemporaryFiles() {
  console::SetColors(console::kBlack, console::kCyan);
  console::MessageWindow(1, 10, "", "%s", screens::kRemovingWindow);
  platform::FlushScreen();  // shown while the files go
  datafile::RemoveWorkFiles();
  diskettes::RemoveResponseFile();
  console::SetColors(console::kLightGrey, console::kBlack);
  console::ClearScreen();
  console::MoveTo(1, 1);
  console::SetCursorShape(termcodec::kCursorUnderline);
  platform::FlushScreen();
}

namespace {

// A code page 437 text for the terminal outside the screens: its characters in UTF-8 when
// the terminal takes it, its ASCII forms otherwise.
std::string TerminalText(std::string_view cp437) {
  const bool utf8 = termcodec::OutputIsUtf8();
  std::string out;
  for (const char ch : cp437) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte < 0x80)
      out += ch;
    else if (utf8)
      out += termcodec::Cp437Glyph(byte);
    else
      out += '?';
  }
  return out;
}

}  // namespace

void ExitProgram(int status) {
  RemoveTemporaryFiles();
  // Leaving the console takes the terminal out of the program's screen, so the closing line
  // goes to the real standard output afterwards, where it stays visible after the program:
  // at the top of the terminal's own screen, cleared as the program's last screen was. It
  // ends with a line break so that the shell's prompt starts on a line of its own.
  platform::Device().Shutdown();
  platform::InstallDevice(nullptr);
  platform::ClearScreenAfterConsole();
  platform::StandardOutput(TerminalText(screens::ClosingLine(datafile::ShipperTexts)) + "\n");
  platform::ExitProcess(status);
}

}  // namespace quenby
