// The licence agreement: four pages read with PgUp/PgDn/ENTER, and the acceptance word
// typed on the last page.
#include "datafile/datafile.h"
#include "flow/run_screens.h"
#include "platform/ascii.h"
#include "platform/keys.h"
#include "screens/fields.h"
#include "screens/texts.h"

namespace quenby {

namespace {

constexpr int kAnswerLength = 6;

bool IsAcceptWord(const char* answer) {
  const char* word = kAcceptWord;
  for (; *answer != '\0' && *word != '\0'; ++answer, ++word) {
    if (platform::AsciiUpper(*answer) != *word) return false;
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
  console::MessageWindow(1, 14, "", kAcceptPrompt, kAcceptWord);
  console::PushColors(console::kRed, console::kLightGrey);
  console::PutAt(19, 36, "[%6s]", "");
  const int key = console::EditLine(19, 37, answer, kAnswerLength);
  console::PopColors();
  return key;
}

}  // namespace

int AgreementScreen() {
  TitleBarText("%s - LICENSE AGREEMENT", Field(datafile::Description.ProductTitle).c_str());
  console::MessageWindow(1, 4, "", "%s", kAgreementHeading);
  KeyHelp[0] = kHelpContinue;
  KeyHelp[1] = kHelpReadLicense;
  KeyHelp[2] = kHelpExitCapital;
  KeyHelpLine(3);
  console::PushColors(console::kBlue, console::kLightGrey);

  namespace sc = platform::scan;
  constexpr auto kPageKeys = console::ScanCodes(sc::kEnter, sc::kPgUp, sc::kPgDn, sc::kF3);
  char answer[kAnswerLength + 1] = {};
  int page = 1;
  bool accepted = false;
  while (!accepted) {
    console::MessageWindow(2, 9, "", "%s", kPageTexts[page - 1]);
    const int key = page < kPageCount ? console::WaitKey(kPageKeys.data()) : EditAnswer(answer);
    switch (key) {
      case platform::scan::kPgDn:
        ++page;
        break;
      case platform::scan::kEnter:
        if (page < kPageCount) {
          ++page;
        } else if (IsAcceptWord(answer)) {
          accepted = true;
        } else {
          RefuseKey();  // the wrong answer stays in the field to be corrected
        }
        break;
      case platform::scan::kPgUp:
        --page;
        answer[0] = '\0';
        break;
      case platform::scan::kF3:
        AskExit();
        break;
      default:
        break;
    }
    if (page < 1) {
      RefuseKey();
      page = 1;
    } else if (page > kPageCount) {
      RefuseKey();
      page = kPageCount;
    }
  }
  console::PopColors();
  return 1;
}

}  // namespace quenby
