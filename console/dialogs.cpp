// Framed message windows and the modal button dialogs built on them.
#include <string_view>

#include "console/console.h"
#include "console/text_format.h"
#include "platform/screen.h"

namespace console {
namespace {

using internal::FormattedText;
using internal::FormatText;

constexpr int kDialogFrame = 2;

std::string_view TextOf(const char* text) {
  return text ? std::string_view(text) : std::string_view();
}

int TitleRows(std::string_view title) { return title.empty() ? 0 : 2; }

// The frame, and with a title its title row and the rule under it, over a cleared area.
void DrawFrame(int style, int top, int left, int bottom, int right, std::string_view title) {
  ClearArea(top, left, bottom, right);
  DrawBox(style, top, left, bottom - top + 1, right - left + 1);
  if (!title.empty()) {
    DrawRule(style, style, top + 2, left, right - left + 1);
    internal::WriteCentered(top + 1, title);
  }
}

const char* const kYesNo[] = {"Yes", "No"};
const char* const kOkCancel[] = {"Ok", "Cancel"};
const char* const kOk[] = {"Ok"};

int MeasuredDialog(int top, const char* const* labels, int count, int selected, const char* title,
                   std::string_view text) {
  const MessageMeasure m = MeasureMessage(TextOf(title), text);
  // ButtonDialog takes a terminated text; the formatted buffers always are.
  return ButtonDialog(top, m.lines, m.left, m.right, labels, count, selected, title, text.data());
}

}  // namespace

void MessageWindow(int style, int top, const char* title, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);

  const std::string_view heading = TextOf(title);
  const MessageMeasure m = MeasureMessage(heading, text.View());
  const int title_rows = TitleRows(heading);
  const int bottom = top + title_rows + m.lines + 1;
  DrawFrame(style, top, m.left, bottom, m.right, heading);

  termcodec::TextScreen& screen = platform::Screen();
  screen.SetWindow(top + title_rows + 1, m.left + 3, bottom - 1, m.right - 3);
  screen.ClearWindow();
  const bool previous_wrap = screen.SetWrap(true);
  screen.Output(text.View());
  screen.SetWrap(previous_wrap);
  screen.SetFullWindow();
  // No flush here: a screen is sent once it is whole, at the next key wait. A window that
  // stays up while work goes on is shown by the caller that starts the work.
}

int ButtonDialog(int top, int lines, int left, int right, const char* const* labels, int count,
                 int selected, const char* title, const char* text) {
  const std::string_view heading = TextOf(title);
  const int title_rows = TitleRows(heading);
  const int bottom = top + title_rows + lines + 3;
  SaveScreen();
  PushCursor(termcodec::kCursorHidden);
  DrawFrame(kDialogFrame, top, left, bottom, right, heading);

  termcodec::TextScreen& screen = platform::Screen();
  screen.SetWindow(top + title_rows + 1, left + 3, bottom - 2, right - 3);
  screen.Output(TextOf(text));
  screen.SetFullWindow();

  int selection = selected;
  const int r = ButtonBar(bottom - 1, left, right, selection, labels, count);
  const int result = (r == 1 && selection == 0) ? 1 : 0;
  RestoreScreen();
  PopCursor();
  return result;
}

int AskButtons(int top, const char* const* labels, int count, int selected, const char* title,
               const char* text) {
  return MeasuredDialog(top, labels, count, selected, title, TextOf(text));
}

int AskYesNo(int top, const char* title, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  return MeasuredDialog(top, kYesNo, 2, 0, title, text.View());
}

int AskOkCancel(int top, const char* title, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  return MeasuredDialog(top, kOkCancel, 2, 0, title, text.View());
}

int ShowMessage(int top, const char* title, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  return MeasuredDialog(top, kOk, 1, 0, title, text.View());
}

int ShowError(const char* title, const char* format, ...) {
  FormattedText text;
  CONSOLE_FORMAT_ARGS(FormatText, text, format);
  return ShowMessage(10, title, "%s", text.buffer);
}

}  // namespace console
