// The showcase's main screen, shared by the program and the terminal bytes benchmark:
// a full screen's double frame with a title and a key-help rule, and the menu items.
#pragma once

#include "console/console.h"
#include "platform/screen.h"

namespace showcase {

inline constexpr int kBaseText = console::kGreen;
inline constexpr int kBaseBackground = console::kBlack;
inline constexpr int kMenuRow = 12;

// Hotkeys: the last upper-case letter of each item (M, N, E, X).
inline const char* const kMenuItems[] = {
    " \x10 Message window \x11 ",
    " \x10 Yes/No dialog  \x11 ",
    " \x10 Error dialog   \x11 ",
    " \x10      eXit      \x11 ",
};
inline constexpr int kMenuCount = 4;
inline constexpr int kExitItem = 3;

inline void DrawMainScreen() {
  console::SetColors(kBaseText, kBaseBackground);
  console::ClearScreen();
  console::DrawBox(2, 1, 2, termcodec::kScreenRows, termcodec::kScreenColumns - 2);
  console::PutAt(2, 4, "Dervanto console showcase");
  console::DrawRule(2, 2, 3, 2, 78);
  console::PushColors(console::kLightGrey, console::kBlue);
  console::MessageWindow(1, 4, "",
                         "\nEvery screen of the distribution program is built from these\n"
                         "pieces: frames, windows, dialogs and menus.\n");
  console::PopColors();
  console::PutCentered(10, "Choose a piece to try:");
  console::DrawRule(2, 1, 23, 2, 78);
  console::PutAt(24, 5, "\x18\x19: move   ENTER: choose");
  console::PutCentered(24, "Esc: leave");
  console::PutRight(24, 77, "F3: exit");
}

}  // namespace showcase
