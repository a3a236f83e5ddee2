// The frame of every full screen: double border, title on row 2 over a rule on row 3,
// key help on row 24 under a rule on row 23.
#include <cstdarg>
#include <cstdio>

#include "datafile/datafile.h"
#include "platform/screen.h"
#include "report/error_report.h"
#include "screens/screens.h"
#include "screens/texts.h"
#include "screens/vendor_texts.h"

namespace screens {

const char* KeyHelp[3] = {nullptr, nullptr, nullptr};

namespace {

constexpr int kTextBufferSize = console::kTextLimit + 1;

void DrawFrame() {
  console::ClearScreen();
  console::DrawBox(2, 1, kFrameLeft, termcodec::kScreenRows, kFrameWidth);
}

}  // namespace

void TitleBar() {
  DrawFrame();
  console::PutAt(2, 4, "%s", kProgramTitle);
  console::PutText("%s", TitleCopyright(datafile::ShipperTexts).c_str());
  console::PutRight(2, 78, "%s%s", "Version ", kProgramVersion);
  console::DrawRule(2, 2, 3, 2, 78);
}

void TitleBarText(const char* format, ...) {
  char text[kTextBufferSize];
  int length = 0;
  const auto format_text = [&length](char* out, const char* text_format, va_list args) {
    length = std::vsnprintf(out, kTextBufferSize, text_format, args);
  };
  CONSOLE_FORMAT_ARGS(format_text, text, format);
  if (length < 0) {
    text[0] = '\0';
  } else if (length > console::kTextLimit) {
    // vsnprintf has already cut the text to the buffer; the screen is drawn with it.
    report::AssertFailed("quenby", __LINE__, 1, "Text too long.");
  }
  DrawFrame();
  console::PutCentered(2, "%s", text);
  console::DrawRule(2, 2, 3, 2, 78);
}

void KeyHelpLine(int count) {
  console::DrawRule(2, 1, 23, 2, 78);
  switch (count) {
    case 1:
      console::PutCentered(24, "%s", KeyHelp[0]);
      break;
    case 2:
      console::PutAt(24, 5, "%s", KeyHelp[0]);
      console::PutRight(24, 77, "%s", KeyHelp[1]);
      break;
    case 3:
      console::PutAt(24, 5, "%s", KeyHelp[0]);
      console::PutCentered(24, "%s", KeyHelp[1]);
      console::PutRight(24, 77, "%s", KeyHelp[2]);
      break;
    default:
      break;
  }
}

}  // namespace screens
