// The licence agreement: its pages (the program's own four, or the shipper's followed by
// the acceptance page) read with PgUp/PgDn/ENTER, and the acceptance word typed on the
// last page.
#include "bytes/ascii.h"
#include "datafile/datafile.h"
#include "flow/run_screens.h"
#include "screens/fields.h"
#include "screens/texts.h"
#include "screens/vendor_texts.h"
#include "termcodec/keys.h"

namespace quenby {

namespace {

constexpr int kAnswerLength = 6;

bool IsAcceptWord(const char* answer) {
  const char* word = screens::kAcceptWord;
  for (; *answer != '\0' && *word != '\0'; ++answer, ++word) {
    if (bytes::AsciiUpper(*answer) != *word) return false;
  }
  return *answer == '\0' && *word == '\0';
}

void RefuseKey() {
  console::Bell();
  console::DiscardTypeAhead();
}

// The acceptance window over the empty lines of the last page, then the answer field;
// returns the key that ended the editing.
int EditAnswer(char* answer) {
  console::MessageWindow(1, 14, "", screens::kAcceptPrompt, screens::kAcceptWord);
  console::PushColors(console::kRed, console::kLightGrey);
  console::PutAt(19, 36, "[%6s]", "");
  const int key = console::EditLine(19, 37, answer, kAnswerLength);
  console::PopColors();
  return key;
}

}  // namespace

int AgreementScreen() {
  screens::TitleBarText("%s - LICENSE AGREEMENT",
                        screens::Field(datafile::Description.ProductTitle).c_str());
  console::MessageWindow(1, 4, "", "%s", screens::kAgreementHeading);
  screens::KeyHelp[0] = screens::kHelpContinue;
  screens::KeyHelp[1] = screens::kHelpReadLicense;
  screens::KeyHelp[2] = screens::kHelpExitCapital;
  screens::KeyHelpLine(3);
  console::PushColors(console::kBlue, console::kLightGrey);

  namespace sc = termcodec::scan;
  constexpr auto kPageKeys = console::ScanCodes(sc::kEnter, sc::kPgUp, sc::kPgDn, sc::kF3);
  char answer[kAnswerLength + 1] = {};
  const records::ShipperTexts& texts = datafile::ShipperTexts;
  const int pages = screens::AgreementPageCount(texts);
  int page = 1;
  bool accepted = false;
  while (!accepted) {
    console::MessageWindow(2, 9, "", "%s", screens::AgreementPage(texts, page).c_str());
    const int key = page < pages ? console::WaitKey(kPageKeys.data()) : EditAnswer(answer);
    switch (key) {
      case termcodec::scan::kPgDn:
        ++page;
        break;
      case termcodec::scan::kEnter:
        if (page < pages) {
          ++page;
        } else if (IsAcceptWord(answer)) {
          accepted = true;
        } else {
          RefuseKey();  // the wrong answer stays in the field to be corrected
        }
        break;
      case termcodec::scan::kPgUp:
        --page;
        answer[0] = '\0';
        break;
      case termcodec::scan::kF3:
        screens::AskExit();
        break;
      default:
        break;
    }
    if (page < 1) {
      RefuseKey();
      page = 1;
    } else if (page > pages) {
      RefuseKey();
      page = pages;
    }
  }
  console::PopColors();
  return 1;
}

}  // namespace quenby
