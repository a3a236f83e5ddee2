// The text console: colours and cursor stacks, positioned and formatted output, frames,
// message windows and button dialogs, key waits, menus, button bars, the line editor and
// the screen save stack. Rows and columns count from 1; formatted texts hold at most 999
// characters and are written literally once formatted.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string_view>

#include "console/colors.h"

#define CONSOLE_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

// Inside a printf-like function whose last named parameter is `format`: formats the
// function's own variable arguments with `formatter(destination, format, va_list)`, so
// that va_start and va_end stand in one place.
#define CONSOLE_FORMAT_ARGS(formatter, destination, format) \
  do {                                                      \
    va_list console_format_args;                            \
    va_start(console_format_args, format);                  \
    formatter(destination, format, console_format_args);    \
    va_end(console_format_args);                            \
  } while (false)

namespace console {

inline constexpr int kTextLimit = 999;  // longest formatted text
inline constexpr int kStackDepth = 19;  // colour and cursor-shape stacks
inline constexpr int kScreenSaves = 5;

// ----- the console's own checks -----

// Writes "%s\nF=%s, l=%d." with the message, "console" and the line to standard output,
// waits for a key, returns. Nothing else happens: the caller goes on.
void ConsoleCheckFailed(const char* message, int line);

// ----- colours and cursor -----

void SetColors(int text, int background);
void PushColors(int text, int background);
void PopColors();
void PushCursor(int shape);
void PopCursor();
void SetCursorShape(int shape);  // the screen library's shape, not stacked

// ----- clearing, moving, writing -----

void ClearScreen();
void ClearArea(int top, int left, int bottom, int right);
void MoveTo(int row, int column);
void MoveBy(int rows, int columns);

void PutText(const char* format, ...) CONSOLE_PRINTF(1, 2);
void PutAt(int row, int column, const char* format, ...) CONSOLE_PRINTF(3, 4);
void PutRight(int row, int column, const char* format, ...) CONSOLE_PRINTF(3, 4);
void PutCentered(int row, const char* format, ...) CONSOLE_PRINTF(2, 3);
void PutCenteredAt(int row, int column, const char* format, ...) CONSOLE_PRINTF(3, 4);
void PutInWindow(int top, int left, int bottom, int right, const char* format, ...)
    CONSOLE_PRINTF(5, 6);
void PutSpaces(int count);

// ----- frames and lines -----

void DrawBox(int style, int top, int left, int height, int width);
void DrawRule(int frame_style, int rule_style, int row, int column, int width);
void DrawLine(int style, int row, int column, int length);

// ----- measuring -----

int CountLines(std::string_view text);
int LongestLine(std::string_view text);
struct MessageMeasure {
  int lines = 0, width = 0, left = 0, right = 0;
};
MessageMeasure MeasureMessage(std::string_view title, std::string_view text);
// The column where a text of `length` characters starts when it is centred on the screen.
int CenteredColumn(int length);

// ----- message windows and dialogs -----

void MessageWindow(int style, int top, const char* title, const char* format, ...)
    CONSOLE_PRINTF(4, 5);
int ButtonDialog(int top, int lines, int left, int right, const char* const* labels, int count,
                 int selected, const char* title, const char* text);
int AskButtons(int top, const char* const* labels, int count, int selected, const char* title,
               const char* text);
int AskYesNo(int top, const char* title, const char* format, ...) CONSOLE_PRINTF(3, 4);
int AskOkCancel(int top, const char* title, const char* format, ...) CONSOLE_PRINTF(3, 4);
int ShowMessage(int top, const char* title, const char* format, ...) CONSOLE_PRINTF(3, 4);
int ShowError(const char* title, const char* format, ...) CONSOLE_PRINTF(2, 3);

// ----- keys, selections, the line editor -----

// Lists are zero-terminated strings of scan codes (0xFF accepts a failed read) or of
// characters.

// A list of scan codes with its terminator, for WaitKey and ReadListedKey:
// `constexpr auto kKeys = ScanCodes(termcodec::scan::kEnter, termcodec::scan::kEsc);`
// then `WaitKey(kKeys.data())`.
template <typename... Codes>
constexpr std::array<char, sizeof...(Codes) + 1> ScanCodes(Codes... codes) {
  return {static_cast<char>(codes)..., '\0'};
}

int WaitKey(const char* scan_codes);
int WaitChar(const char* characters);  // 0 when a read yields nothing
int ReadListedKey(int& scan, int& character, const char* scan_codes, const char* hotkeys);
int SelectionKey(int& selection, int count, const char* hotkeys);
int MenuSelect(int first_row, int& selection, const char* const* items, int count);
int ButtonBar(int row, int left, int right, int& selection, const char* const* labels, int count);
int EditLine(int row, int column, char* buffer, int max_length);

// Reads and drops keys for as long as one is waiting.
void DiscardTypeAhead();
// The bell: the character 0x07 on standard output.
void Bell();

// ----- screen save and restore -----

void SaveScreen();
void RestoreScreen();
int ScreenSaveDepth();

}  // namespace console
