// Key waits, the selection keys of menus and button bars, hotkeys and type-ahead.
#include "console_fixture.h"
#include "tests/support/screen_names.h"

namespace console_test {
namespace {

using namespace testsupport::cells;

using termcodec::kKeyEnter;
using termcodec::kKeyEsc;
using termcodec::kKeyF3;
namespace sc = termcodec::scan;

// Feeds scripted keys to the menus, button bars and key waits and checks what they return and
// which item ends up chosen. The selection passes in as the starting item and out as the last
// highlighted one, even when the user leaves without accepting. Keys pushed as type-ahead are
// dropped when a menu opens, while scripted keys stand for those pressed afterwards and are kept.
// The recorded reads show which item was highlighted before each key took effect.
class SelectionTest : public ConsoleTest {};

// The three items are padded to the same length, 29 characters, so that centring lines them up.
// Their hotkeys are C, E and X, the last capital in each; moving a capital in a text changes its
// hotkey. The bytes 0x10 and 0x11 are the right and left arrowheads of the PC character set.
const char* const kMenu[] = {
    " \x10 Create master diskettes \x11 ",
    " \x10 Extract to hard disk    \x11 ",
    " \x10           eXit          \x11 ",
};

TEST_F(SelectionTest, MenuKeys) {
  struct Case {
    const char* what;
    int start;
    std::vector<int> keys;
    int result, selection;
  };
  const int x = termcodec::KeyForCharacter('x');
  const int shift_x = termcodec::KeyForCharacter('X');
  // Enter returns 1; Esc, F3 and a failed read return 0. Moves wrap at both ends, so Down from
  // item 2 gives 0. A hotkey only moves the highlight and still needs Enter, and its capital form
  // is ignored although it shares the scan code.
  const Case cases[] = {
      {"Down on the last wraps", 2, {KeyOf(sc::kDown), kKeyEnter}, 1, 0},
      {"Up on the first wraps", 0, {KeyOf(sc::kUp), kKeyEnter}, 1, 2},
      {"Right and Left",
       0,
       {KeyOf(sc::kRight), KeyOf(sc::kRight), KeyOf(sc::kLeft), kKeyEnter},
       1,
       1},
      {"PgUp", 2, {KeyOf(sc::kPgUp), kKeyEnter}, 1, 0},
      {"Home", 1, {KeyOf(sc::kHome), kKeyEnter}, 1, 0},
      {"PgDn", 0, {KeyOf(sc::kPgDn), kKeyEnter}, 1, 2},
      {"End", 1, {KeyOf(sc::kEnd), kKeyEnter}, 1, 2},
      {"Space and Tab", 0, {termcodec::kKeySpace, termcodec::kKeyTab, kKeyEnter}, 1, 2},
      {"lower-case hotkey moves only", 0, {x, kKeyEnter}, 1, 2},
      {"Shift hotkey does nothing", 0, {shift_x, kKeyEnter}, 1, 0},
      {"other hotkeys",
       2,
       {termcodec::KeyForCharacter('c'), termcodec::KeyForCharacter('e'), kKeyEnter},
       1,
       1},
      {"Esc keeps the highlight", 0, {KeyOf(sc::kDown), kKeyEsc}, 0, 1},
      {"F3 keeps the highlight", 0, {KeyOf(sc::kEnd), kKeyF3}, 0, 2},
      {"failed read leaves", 1, {termcodec::kKeyFailed}, 0, 1},
      {"unlisted keys ignored",
       1,
       {KeyOf(sc::kF1), termcodec::KeyForCharacter('q'), kKeyEnter},
       1,
       1},
  };
  for (const Case& c : cases) {
    int selection = c.start;
    // These keys are scripted, not waiting, so the menu's opening discard leaves them in place.
    for (const int key : c.keys) device.PushKey(key);
    EXPECT_EQ(console::MenuSelect(14, selection, kMenu, 3), c.result) << c.what;
    EXPECT_EQ(selection, c.selection) << c.what;
  }
}

TEST_F(SelectionTest, MenuDrawsCentredItemsWithOneHighlightedAndKeepsTheNormalColours) {
  console::SetColors(15, 1);
  int selection = 0;
  device.Type("x");
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::MenuSelect(14, selection, kMenu, 3), 1);
  ASSERT_EQ(device.key_reads.size(), 2u);
  for (int i = 0; i < 3; ++i) {
    const int length = static_cast<int>(std::string(kMenu[i]).size());
    // 29 characters start at (80 - 29) / 2 = 25 and end in column 53.
    const int first = (80 - length) / 2;
    EXPECT_EQ(device.key_reads[0].Row(14 + i, first, first + length - 1), kMenu[i]);
    // The highlighted item has text and background swapped (15 on 1 becomes 1 on 7).
    EXPECT_EQ(device.key_reads[0].Attr(14 + i, first),
              i == 0 ? Colors(kBlue, kLightGrey) : Colors(kWhite, kBlue))
        << i;
    // The second read comes after "x" has moved the highlight to item 2. Looking at the last cell
    // here, and at the first cell above, shows that the colours cover an item from end to end.
    EXPECT_EQ(device.key_reads[1].Attr(14 + i, first + length - 1),
              i == 2 ? Colors(kBlue, kLightGrey) : Colors(kWhite, kBlue))
        << i;
  }
  // The swapped colours may not leak out to whatever the caller writes next.
  EXPECT_EQ(screen().Attribute(), Colors(kWhite, kBlue));
}

TEST_F(SelectionTest, MenuDiscardsTypeAheadFirst) {
  device.PushTypeAhead(kKeyEnter);
  device.PushTypeAhead(kKeyEsc);
  device.PushKeys({KeyOf(sc::kDown), kKeyEnter});
  int selection = 0;
  // Had the waiting Enter been kept, the menu would have closed at once on item 0.
  EXPECT_EQ(console::MenuSelect(14, selection, kMenu, 3), 1);
  EXPECT_EQ(selection, 1);
  EXPECT_EQ(device.TypeAheadLeft(), 0u);
}

TEST_F(SelectionTest, ButtonBarPlacesLabelsBySpacing) {
  const char* const labels[] = {"Yes", "No"};
  int selection = 0;
  device.PushKeys({KeyOf(sc::kRight), kKeyEnter});
  // Two labels divide columns 22 to 58 into three steps of 12, giving the centres 34 and 46. "Yes"
  // therefore starts at 33 and "No" at 45, one column left of its centre.
  EXPECT_EQ(console::ButtonBar(15, 22, 58, selection, labels, 2), 1);
  EXPECT_EQ(selection, 1);
  const ScreenShot& shown = device.key_reads.at(0);
  EXPECT_EQ(shown.Row(15, 32, 47), " Yes         No ");  // 33-35 and 45-46
  EXPECT_EQ(shown.Attr(15, 33), Colors(kBlack, kLightGrey));
  EXPECT_EQ(shown.Attr(15, 45), Colors(kLightGrey, kBlack));
  // After Right, the two labels have exchanged their colours.
  EXPECT_EQ(device.key_reads.at(1).Attr(15, 33), Colors(kLightGrey, kBlack));
  EXPECT_EQ(device.key_reads.at(1).Attr(15, 45), Colors(kBlack, kLightGrey));
}

TEST_F(SelectionTest, HotkeyIsTheLastUpperCaseLetter) {
  const char* const labels[] = {"Ok", "oMit this diskette", "Cancel"};
  int selection = 0;
  // From 0 the highlight goes to 1, to 2 and back to 0, so Enter accepts "Ok".
  device.Type("mco");  // each hotkey typed in lower case moves the highlight
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::ButtonBar(20, 1, 79, selection, labels, 3), 1);
  EXPECT_EQ(selection, 0);
  device.Type("mt");  // "t" is no hotkey: "oMit this diskette" has its M
  device.PushKey(kKeyEsc);
  EXPECT_EQ(console::ButtonBar(20, 1, 79, selection, labels, 3), 0);
  // "m" moved to 1 and "t" did nothing. Esc returns 0 but leaves the highlight's place in the
  // selection.
  EXPECT_EQ(selection, 1);
}

TEST_F(SelectionTest, WaitKeyMatchesScanCodesWhateverTheCase) {
  // The list ends at a zero byte, so a scan code of 0 cannot be listed.
  const char list[] = {'\x1C', '\x3D', '\x01', '\x1E', '\x30', '\0'};
  struct Case {
    std::vector<int> keys;
    int result;
  };
  // "a" and "A" come from the same key and give the same code. Keys that are not listed are read
  // and dropped until a listed one arrives, as with the three before F3.
  const Case cases[] = {
      {{termcodec::KeyForCharacter('a')}, 0x1E},
      {{termcodec::KeyForCharacter('A')}, 0x1E},
      {{termcodec::KeyForCharacter('B')}, 0x30},
      {{termcodec::KeyForCharacter('z'), termcodec::kKeyFailed, termcodec::kKeySpace, kKeyF3},
       0x3D},
      {{kKeyEnter}, 0x1C},
  };
  for (const Case& c : cases) {
    for (const int key : c.keys) device.PushKey(key);
    EXPECT_EQ(console::WaitKey(list), c.result);
  }
  const char with_failed[] = {'\x1C', '\xFF', '\0'};
  device.PushKey(termcodec::kKeyFailed);
  // A failed read carries the scan code 0xFF and can be listed like a key. The listed byte has to
  // be compared as unsigned, because a signed char would hold -1.
  EXPECT_EQ(console::WaitKey(with_failed), 0xFF);
}

TEST_F(SelectionTest, WaitCharMatchesCharactersExactly) {
  for (const char c : std::string("YyNn")) {
    // Letters outside the list, digits, Enter and Esc are all passed over before the listed
    // character is returned.
    device.Type("aZ1");
    device.PushKeys({kKeyEnter, kKeyEsc});
    device.Type(std::string(1, c));
    EXPECT_EQ(console::WaitChar("YyNn"), c);
  }
  device.Type("q");
  device.PushKey(termcodec::kKeyFailed);
  // A failed read ends this wait with 0, without having to be listed.
  EXPECT_EQ(console::WaitChar("YyNn"), 0);
}

TEST_F(SelectionTest, ReadListedKeyReportsTheLastRead) {
  const char list[] = {'\x1C', '\xFF', '\0'};
  int scan = 0, character = 'q';
  device.PushKey(termcodec::kKeyFailed);
  EXPECT_EQ(console::ReadListedKey(scan, character, list, "YN"), 0);
  EXPECT_EQ(scan, 0xFF);
  // The caller must give the character a value beforehand, since a failed read does not set it.
  EXPECT_EQ(character, 'q');  // kept from before

  device.Type("Yy");
  EXPECT_EQ(console::ReadListedKey(scan, character, list, "YN"), 1);
  EXPECT_EQ(character, 'y');
  // 0x15 is the scan code of the Y key, whichever case was typed.
  EXPECT_EQ(scan, 0x15);

  // A failed read that is not listed is passed over, and the read after it counts.
  const char enter_only[] = {'\x1C', '\0'};
  device.PushKeys({termcodec::kKeyFailed, kKeyEnter});
  EXPECT_EQ(console::ReadListedKey(scan, character, enter_only, ""), 1);
  EXPECT_EQ(scan, 0x1C);
}

TEST_F(SelectionTest, DiscardTypeAheadDropsOnlyWaitingKeys) {
  device.PushTypeAhead(kKeyEnter);
  device.PushTypeAhead(kKeyEsc);
  device.PushKey(kKeyF3);
  console::DiscardTypeAhead();
  EXPECT_EQ(device.TypeAheadLeft(), 0u);
  EXPECT_EQ(device.KeysLeft(), 1u);
  // F3 was scripted and not waiting, so it is still there to be read after the discard.
  EXPECT_EQ(console::WaitKey("\x3D"), 0x3D);
}

TEST_F(SelectionTest, BellSoundsWithoutWritingACell) {
  const termcodec::ScreenCells before = screen().Cells();
  console::Bell();
  EXPECT_EQ(device.Bells(), 1);
  EXPECT_EQ(screen().Cells(), before);
}

}  // namespace
}  // namespace console_test
