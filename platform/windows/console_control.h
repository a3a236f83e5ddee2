// Console control events in the place of POSIX signals: the close of the console window,
// log-off and shutdown end the program through its clean-up as the terminating signals
// do on POSIX; Ctrl+C and Ctrl+Break are keys (the read that yields nothing), except
// while a child has the console, which they are then meant for. Only the Windows
// backend's console and process files use it.
#pragma once

#include "platform/windows/win_api.h"

namespace platform::windows::console_control {

// The numbers the program's clean-up and exit status are given for each event, those of
// the POSIX signals they stand for: the status is 128 + the number, as there.
inline constexpr int kHangUp = 1;      // the console window was closed
inline constexpr int kInterrupt = 2;   // Ctrl+C or Ctrl+Break sent by another program
inline constexpr int kTerminate = 15;  // log-off or shutdown

// Installs the handler (once); false when the system refuses it.
[[nodiscard]] bool Install();
// Set whenever an event was recorded: the waits of the key read and of a child wait on it.
HANDLE WakeEvent();
// The Ctrl+C and Ctrl+Break presses taken as keys since the last call.
int TakeInterruptKeys();
// A child program has the console: its Ctrl+C and Ctrl+Break are its own.
void SetLent(bool lent);
// Records a termination as if the event had come (the console went away).
void RaiseTermination(int number);

}  // namespace platform::windows::console_control
