// The process-wide text screen and the device that shows it and reads the keyboard.
//
// Every console operation writes into the image; nothing reaches the terminal until the
// device presents it (before every key read, and where a long operation shows progress).
#pragma once

#include <string_view>

#include "termcodec/text_screen.h"

namespace platform {

// What shows the screen and reads the keys: the terminal, or a memory backend in tests.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // Shows the image, the cursor position and its shape: one flush.
  virtual void Present(const termcodec::TextScreen& screen) = 0;
  // Presents the screen, then waits for a key press: scan code << 8 | character,
  // or -1 for a read that yields nothing (Ctrl+C, Ctrl+Break).
  virtual int ReadKey(const termcodec::TextScreen& screen) = 0;
  virtual bool KeyWaiting() = 0;
  virtual void Bell() = 0;
  // Around a child program: the terminal back in its own modes with the cursor where the
  // screen has it, then raw again and a full repaint at the next Present.
  virtual void Suspend(const termcodec::TextScreen& screen) = 0;
  virtual void Resume() = 0;
  // The end of the console: the terminal as it was before the program started.
  virtual void Shutdown() = 0;
};

// The process-wide screen and the device that shows it (a memory device until one is
// installed).
termcodec::TextScreen& Screen();
ConsoleDevice& Device();
void InstallDevice(ConsoleDevice* device);  // nullptr: back to the memory device
bool ConsoleActive();                       // a device other than the default one is installed

// Shortcuts on the installed device and the process-wide screen.
inline void FlushScreen() { Device().Present(Screen()); }
inline int ReadKeyCode() { return Device().ReadKey(Screen()); }

// Text for standard output. While a console device is installed it goes onto the screen
// as the PC's standard output did (BEL sounds the bell); otherwise it is written to fd 1.
void StandardOutput(std::string_view text);

// Ends the console (the terminal restored), then ends the process with the status through
// the normal exit: exit handlers run, streams are flushed.
[[noreturn]] void ExitProcess(int status);

}  // namespace platform
