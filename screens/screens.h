// The screens the deliveries share with the run flow: the frame with title and key help,
// the data set box, the delivery frame and the exit question.
#pragma once

#include "console/console.h"

namespace screens {

// The double border of every full screen: rows 1 to 25, columns 2 to 79.
inline constexpr int kFrameLeft = 2;
inline constexpr int kFrameWidth = 78;
inline constexpr int kFrameRight = kFrameLeft + kFrameWidth - 1;

// The key-help texts each full screen sets before KeyHelpLine draws them.
extern const char* KeyHelp[3];

void TitleBar();
void TitleBarText(const char* format, ...) CONSOLE_PRINTF(1, 2);
void DataSetBox(int top_row);
void KeyHelpLine(int count);
// The screen of a delivery (master diskettes, hard disk copy): the title bar, the heading
// window, the data set box, the prompt window on row 14 and the key help for a dialog that
// can be validated, cancelled or left.
void DeliveryScreen(const char* heading, const char* prompt);
// Returns on No; Yes ends the program with status 0 through the exit routine.
void AskExit();

}  // namespace screens
