// The input field: typing at the end, deleting, clearing, refused keys and the keys
// that end the editing.
#include <cstring>

#include "console_fixture.h"

namespace console_test {
namespace {

using termcodec::kKeyEnter;
namespace sc = termcodec::scan;

// Runs the line editor on a six-character field at row 5, column 11, with keys scripted
// beforehand, and checks the returned scan code, the edited buffer and the bells. The device keeps
// a copy of the screen for each key read, taken before that key takes effect, so the display can
// be checked halfway through an edit. Scripted keys survive a discard of type-ahead, while keys
// pushed as type-ahead do not; several tests depend on that difference. Each script must hold the
// key that ends the editing, because the editor goes on reading until it gets one.
class LineEditorTest : public ConsoleTest {
 protected:
  // The field's cells as the user saw them at the n-th key read.
  std::string FieldAt(std::size_t read, int from = 11, int to = 16) const {
    // Reads count from 0, so read n shows the field after n keys. With at(), a read that never
    // took place throws instead of reaching past the end.
    return device.key_reads.at(read).Row(5, from, to);
  }
};

TEST_F(LineEditorTest, TypingFillsTheFieldThenReplacesTheLastCharacter) {
  // Six characters and the terminating zero fill the buffer exactly.
  char buffer[7] = "";
  device.Type("acceptx");
  device.PushKeys({termcodec::kKeyBackspace, kKeyEnter});
  EXPECT_EQ(console::EditLine(5, 11, buffer, 6), sc::kEnter);
  EXPECT_STREQ(buffer, "accep");
  // Seven letters, Backspace and Enter make nine reads, numbered 0 to 8.
  ASSERT_EQ(device.key_reads.size(), 9u);
  EXPECT_EQ(FieldAt(0, 10, 17), "        ");
  EXPECT_EQ(FieldAt(3, 10, 17), " acc    ");
  EXPECT_EQ(FieldAt(6, 10, 17), " accept ");
  // The seventh letter finds the field full, so "x" takes the place of "t" without a bell.
  EXPECT_EQ(FieldAt(7, 10, 17), " accepx ");
  EXPECT_EQ(FieldAt(8, 10, 17), " accep  ");
  EXPECT_EQ(device.Bells(), 0);
}

TEST_F(LineEditorTest, CursorStandsOnTheFirstFreeCellOrTheLastCharacterAndShowsOnlyWhileReading) {
  console::SetCursorShape(0x2000);
  char buffer[7] = "ab";
  device.Type("cdef");
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::EditLine(5, 11, buffer, 6), sc::kEnter);
  const ScreenShot& partly = device.key_reads.at(0);
  EXPECT_EQ(partly.row, 5);
  // Two characters from column 11 occupy 11 and 12, which leaves 13 as the first free cell.
  EXPECT_EQ(partly.column, 13);
  EXPECT_EQ(partly.cursor_shape, termcodec::kCursorUnderline);
  // Four more letters fill the field before read 4. The cursor then stays on column 16 instead of
  // moving on to 17, outside the field.
  const ScreenShot& full = device.key_reads.at(4);
  EXPECT_EQ(full.column, 16);  // on the field's last character
  // The shape set before the call must be back once the editor returns.
  EXPECT_EQ(screen().CursorShape(), 0x2000);
}

TEST_F(LineEditorTest, RefusedKeysRingTheBellAndDiscardTypeAhead) {
  struct Case {
    const char* what;
    int key;
  };
  const Case cases[] = {
      {"Space", termcodec::kKeySpace},
      {"Tab", termcodec::kKeyTab},
      {"Up", termcodec::kKeyUp},
      {"Down", termcodec::kKeyDown},
      {"Right", termcodec::kKeyRight},
      {"End", termcodec::kKeyEnd},
      {"F1", KeyOf(sc::kF1)},
      {"Delete", KeyOf(sc::kDelete)},
      {"control character", termcodec::MakeKey(0x2E, 0x03)},
      {"character 0x80 up", termcodec::MakeKey(0, 0xE9)},
  };
  for (const Case& c : cases) {
    char buffer[7] = "ab";
    // The device's bell count runs on through all the cases, so each one compares with the count
    // at its own start.
    const int bells = device.Bells();
    device.PushKeys({c.key, kKeyEnter});
    // The "z" arrives as type-ahead during the first read, after the editor's opening discard.
    // Only the discard made on refusing the key can remove it before Enter is read.
    device.after_read = [this](int reads) {
      if (reads == 1) device.PushTypeAhead(termcodec::KeyForCharacter('z'));
    };
    EXPECT_EQ(console::EditLine(5, 11, buffer, 6), sc::kEnter) << c.what;
    EXPECT_STREQ(buffer, "ab") << c.what;
    EXPECT_EQ(device.Bells(), bells + 1) << c.what;
    EXPECT_EQ(device.TypeAheadLeft(), 0u) << c.what;
    device.after_read = nullptr;
    device.key_reads.clear();
  }
}

TEST_F(LineEditorTest, PercentIsTakenAsTypedAndSpaceIsRefused) {
  char buffer[7] = "";
  device.Type("a b%");
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::EditLine(5, 11, buffer, 6), sc::kEnter);
  // The refused space leaves no gap: "b" follows "a" directly. The "%" has to reach the screen as
  // a character, not as the start of a format.
  EXPECT_STREQ(buffer, "ab%");
  EXPECT_EQ(device.Bells(), 1);
  EXPECT_EQ(Row(5, 11, 14), "ab% ");
}

TEST_F(LineEditorTest, DeletingAndClearing) {
  struct Case {
    const char* what;
    const char* initial;
    std::vector<int> keys;
    const char* result;
    int bells;
  };
  // A failed read neither rings nor ends the editing. Home empties a text silently, so in "Home,
  // then Left" the single bell comes from Left on the empty field.
  const Case cases[] = {
      {"Backspace deletes the last", "abc", {termcodec::kKeyBackspace}, "ab", 0},
      {"Left deletes the last", "abc", {termcodec::kKeyLeft, termcodec::kKeyLeft}, "a", 0},
      {"Backspace on empty rings", "", {termcodec::kKeyBackspace}, "", 1},
      {"Home clears the text", "abc", {termcodec::kKeyHome}, "", 0},
      {"Home on empty rings", "", {termcodec::kKeyHome}, "", 1},
      {"Home, then Left rings", "ab", {termcodec::kKeyHome, termcodec::kKeyLeft}, "", 1},
      {"failed read is passed over",
       "ab",
       {termcodec::kKeyFailed, termcodec::KeyForCharacter('c')},
       "abc",
       0},
      {"upper and lower case kept",
       "",
       {termcodec::KeyForCharacter('A'), termcodec::KeyForCharacter('b')},
       "Ab",
       0},
  };
  for (const Case& c : cases) {
    char buffer[7];
    std::strcpy(buffer, c.initial);
    const int bells = device.Bells();
    for (const int key : c.keys) device.PushKey(key);
    device.PushKey(kKeyEnter);
    EXPECT_EQ(console::EditLine(5, 11, buffer, 6), sc::kEnter) << c.what;
    EXPECT_STREQ(buffer, c.result) << c.what;
    EXPECT_EQ(device.Bells() - bells, c.bells) << c.what;
  }
}

TEST_F(LineEditorTest, EndingKeysReturnTheirScanCodeWithTheTextAsEdited) {
  for (const std::uint8_t scan : {sc::kEnter, sc::kEsc, sc::kF3, sc::kPgUp, sc::kPgDn}) {
    char buffer[7] = "";
    device.Type("ok");
    // The scan code alone is returned, so the caller tells a finished entry from an abandoned one
    // by it; the buffer holds the typed text in both cases.
    device.PushKey(scan == sc::kEnter ? kKeyEnter
                   : scan == sc::kEsc ? termcodec::kKeyEsc
                                      : KeyOf(scan));
    EXPECT_EQ(console::EditLine(5, 11, buffer, 6), scan);
    EXPECT_STREQ(buffer, "ok");
  }
  char empty[7] = "";
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::EditLine(5, 11, empty, 6), sc::kEnter);
  EXPECT_STREQ(empty, "");
}

TEST_F(LineEditorTest, InitialTextLongerThanTheFieldIsShownWholeAndCutWhenTyping) {
  // The buffer is larger than the field because it must hold the whole initial text, ten
  // characters and the zero.
  char buffer[16] = "abcdefghij";
  device.Type("Z");
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::EditLine(5, 11, buffer, 6), sc::kEnter);
  EXPECT_EQ(FieldAt(0, 11, 21), "abcdefghij ");
  // Typing cuts the text to the field's six characters and puts the new one in the last place:
  // "abcde" and "Z".
  EXPECT_STREQ(buffer, "abcdeZ");
}

TEST_F(LineEditorTest, EditingDiscardsTypeAheadFirst) {
  char buffer[7] = "";
  device.PushTypeAhead(termcodec::KeyForCharacter('q'));
  device.PushTypeAhead(kKeyEnter);
  device.Type("w");
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::EditLine(5, 11, buffer, 6), sc::kEnter);
  // Had the waiting keys been kept, "q" and Enter would have ended the editing with "q".
  EXPECT_STREQ(buffer, "w");
}

}  // namespace
}  // namespace console_test
