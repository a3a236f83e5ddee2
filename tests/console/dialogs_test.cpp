// Message windows and button dialogs: geometry, keys, and that a dialog leaves no trace.
#include "console_fixture.h"
#include "tests/support/screen_names.h"

namespace console_test {
namespace {

using namespace testsupport::cells;

using termcodec::kKeyEnter;
using termcodec::kKeyEsc;
using termcodec::kKeyF3;
using termcodec::kKeyLeft;
using termcodec::kKeyRight;

// Drives the console dialogs with scripted keys and compares the cells they draw, their result and
// the screen they leave. Keys are queued before each call, because a dialog runs to its end inside
// it. The recording device copies the screen at each key read, so a dialog that has already closed
// is checked through device.key_reads. MessageWindow reads no key and stays on the screen, so its
// cells are checked after the call with Row and Attr.
class DialogsTest : public ConsoleTest {};

// The inside of the error dialog: its text has 30 characters, with 2 blanks before and 3 after,
// which makes 35 columns between the edges at 22 and 58.
const std::string kDoubleLine = Glyph(kDoubleHorizontal, 35);

TEST_F(DialogsTest, ErrorDialogCellByCell) {
  FillPattern();
  console::SetColors(7, 4);  // light grey on red
  // Differs from the starting shape 0x0707, so a dialog that put back the default instead of the
  // caller's shape would fail the checks below.
  console::SetCursorShape(0x2000);
  const termcodec::ScreenCells before = screen().Cells();
  device.PushKey(kKeyEnter);

  EXPECT_EQ(console::ShowError("ERROR", "No destination path specified."), 1);

  ASSERT_EQ(device.key_reads.size(), 1u);
  const ScreenShot& shown = device.key_reads[0];
  // Screen rows 10 to 16 in order. Odd space goes to the right: "Ok" leaves 35 - 2 = 33 blanks, 16
  // before it and 17 after.
  const std::string expected[] = {
      Glyph(kDoubleTopLeft) + kDoubleLine + Glyph(kDoubleTopRight),
      Glyph(kDoubleVertical) + Repeat(' ', 14) + "ERROR" + Repeat(' ', 16) + Glyph(kDoubleVertical),
      Glyph(kDoubleVerticalAndRight) + kDoubleLine + Glyph(kDoubleVerticalAndLeft),
      Glyph(kDoubleVertical) + "  No destination path specified.   " + Glyph(kDoubleVertical),
      Glyph(kDoubleVertical) + Repeat(' ', 35) + Glyph(kDoubleVertical),
      Glyph(kDoubleVertical) + Repeat(' ', 16) + "Ok" + Repeat(' ', 17) + Glyph(kDoubleVertical),
      Glyph(kDoubleBottomLeft) + kDoubleLine + Glyph(kDoubleBottomRight),
  };
  for (int r = 10; r <= 16; ++r) {
    EXPECT_EQ(shown.Row(r, 22, 58), expected[r - 10]) << "row " << r;
    for (int c = 22; c <= 58; ++c) {
      // The left edge in column 22 and 16 blanks put "Ok" in columns 39 and 40. The highlight
      // swaps the two colours on the label's letters alone.
      const bool button = r == 15 && (c == 39 || c == 40);
      EXPECT_EQ(shown.Attr(r, c), button ? Colors(kRed, kLightGrey) : Colors(kLightGrey, kRed))
          << r << "," << c;
    }
  }
  // Around the dialog the screen is as it was.
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (r >= 10 && r <= 16 && c >= 22 && c <= 58) continue;
      const std::size_t i = ScreenShot::Index(r, c);
      // ASSERT ends the test at the first changed cell; EXPECT could report all 2000 - 7 * 37 =
      // 1741 cells outside the dialog.
      ASSERT_EQ(shown.cells[i], before[i]) << r << "," << c;
      ASSERT_EQ(shown.cells[i + 1], before[i + 1]) << r << "," << c;
    }
  }
  EXPECT_EQ(shown.cursor_shape, 0x2000);
  // Afterwards: cells, colours and cursor shape as before the call.
  EXPECT_EQ(screen().Cells(), before);
  EXPECT_EQ(screen().Attribute(), Colors(kLightGrey, kRed));
  EXPECT_EQ(screen().CursorShape(), 0x2000);
}

TEST_F(DialogsTest, ErrorDialogLeftWithEscOrF3ReturnsZeroAndLeavesNoTrace) {
  FillPattern();
  const termcodec::ScreenCells before = screen().Cells();
  // The reference image is taken once, before the loop, so anything the Esc round left behind
  // would also fail the F3 round.
  for (const int key : {kKeyEsc, kKeyF3}) {
    device.PushKey(key);
    EXPECT_EQ(console::ShowError("ERROR", "No destination path specified."), 0);
    EXPECT_EQ(screen().Cells(), before);
  }
}

TEST_F(DialogsTest, YesNoKeys) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int result;
  };
  const int n = termcodec::KeyForCharacter('n');
  const int shift_n = termcodec::KeyForCharacter('N');
  const int y = termcodec::KeyForCharacter('y');
  // Yes is highlighted at the start of each case, and 1 means it was confirmed. "n, y, ENTER" goes
  // Yes, No, Yes. With two buttons, a step to the next and a jump to the last both land on No, so
  // the PgDn, Tab and Space cases can't tell them apart. Esc and a failed read end the dialog
  // without ENTER.
  const Case cases[] = {
      {"ENTER at once", {kKeyEnter}, 1},
      {"n then ENTER", {n, kKeyEnter}, 0},
      {"n, y, ENTER", {n, y, kKeyEnter}, 1},
      {"Shift+N is ignored", {shift_n, kKeyEnter}, 1},
      {"Right, Right wraps back to Yes", {kKeyRight, kKeyRight, kKeyEnter}, 1},
      {"Left wraps to No", {kKeyLeft, kKeyEnter}, 0},
      {"End, Home", {KeyOf(termcodec::scan::kEnd), KeyOf(termcodec::scan::kHome), kKeyEnter}, 1},
      {"PgDn", {KeyOf(termcodec::scan::kPgDn), kKeyEnter}, 0},
      {"Tab", {termcodec::kKeyTab, kKeyEnter}, 0},
      {"Space", {termcodec::kKeySpace, kKeyEnter}, 0},
      {"other keys ignored",
       {KeyOf(termcodec::scan::kF1), termcodec::KeyForCharacter('q'), kKeyEnter},
       1},
      {"Esc", {kKeyEsc}, 0},
      {"failed read", {termcodec::kKeyFailed}, 0},
  };
  for (const Case& c : cases) {
    // A key that one case leaves unread is taken by the next, so after several failures the first
    // one reported is the one to look at.
    for (const int key : c.keys) device.PushKey(key);
    EXPECT_EQ(console::AskYesNo(10, "Dervanto", "Do you want to exit now?"), c.result) << c.what;
  }
}

TEST_F(DialogsTest, HotkeyHighlightsWithoutConfirming) {
  console::SetColors(0, 3);
  device.Type("n");
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::AskYesNo(10, "", "Sure?"), 0);
  // "Sure?": width 5, left 34, right 45, spacing 3: Yes centred on 37, No on 40.
  ASSERT_EQ(device.key_reads.size(), 2u);
  // The copy is made when a key is asked for, before that key acts: the first shows the opening
  // highlight, the second the effect of "n". "Yes" fills columns 36 to 38 and "No" starts right
  // after it in 39.
  EXPECT_EQ(device.key_reads[0].Row(13, 36, 41), "YesNo ");
  EXPECT_EQ(device.key_reads[0].Attr(13, 36), Colors(kCyan, kBlack));  // Yes highlighted
  EXPECT_EQ(device.key_reads[0].Attr(13, 39), Colors(kBlack, kCyan));
  EXPECT_EQ(device.key_reads[1].Attr(13, 36), Colors(kBlack, kCyan));
  EXPECT_EQ(device.key_reads[1].Attr(13, 39), Colors(kCyan, kBlack));  // No highlighted after "n"
}

TEST_F(DialogsTest, RemovingTemporaryFilesWindow) {
  console::SetColors(0, 3);
  // The new lines at both ends of the text count as rows of their own: row 11 is blank, row 12 has
  // the text and row 13 is blank.
  console::MessageWindow(1, 10, "", "\nRemoving temporary files. Please wait...\n");
  EXPECT_TRUE(device.key_reads.empty());  // returns at once
  const std::string text = "Removing temporary files. Please wait...";
  EXPECT_EQ(Row(9), Repeat(' ', 80));
  // One column more on each side shows that the frame ends at columns 17 and 63: 2 + 40 + 3 = 45
  // inside, plus the two edges.
  EXPECT_EQ(Row(10, 16, 64),
            " " + Line(kSingleTopLeft, kSingleHorizontal, 45, kSingleTopRight) + " ");
  EXPECT_EQ(Row(11, 17, 63), Glyph(kSingleVertical) + Repeat(' ', 45) + Glyph(kSingleVertical));
  EXPECT_EQ(Row(12, 17, 63),
            Glyph(kSingleVertical) + "  " + text + Repeat(' ', 3) + Glyph(kSingleVertical));
  EXPECT_EQ(Row(13, 17, 63), Glyph(kSingleVertical) + Repeat(' ', 45) + Glyph(kSingleVertical));
  EXPECT_EQ(Row(14, 16, 64),
            " " + Line(kSingleBottomLeft, kSingleHorizontal, 45, kSingleBottomRight) + " ");
  EXPECT_EQ(Row(15), Repeat(' ', 80));
  EXPECT_EQ(Attr(12, 20), Colors(kBlack, kCyan));
  // The full screen must be the text window again, or the caller's next output would be confined
  // to the message box.
  EXPECT_EQ(screen().WindowTop(), 1);
  EXPECT_EQ(screen().WindowBottom(), 25);
}

TEST_F(DialogsTest, MessageWindowWithTitleAndTitleWiderThanText) {
  FillPattern();
  // The title sets the width, as the text lines have just 2 characters: 2 + 19 + 3 = 24 columns
  // between the edges.
  console::MessageWindow(2, 3, "A longer title here", "ab\ncd");
  // Width 19: columns 27 to 52; title row, rule, two text rows, bottom edge on row 8.
  EXPECT_EQ(Row(3, 27, 52), Line(kDoubleTopLeft, kDoubleHorizontal, 24, kDoubleTopRight));
  EXPECT_EQ(Row(4, 27, 52),
            Glyph(kDoubleVertical) + "  A longer title here   " + Glyph(kDoubleVertical));
  EXPECT_EQ(Row(5, 27, 52),
            Line(kDoubleVerticalAndRight, kDoubleHorizontal, 24, kDoubleVerticalAndLeft));
  EXPECT_EQ(Row(6, 27, 52), Glyph(kDoubleVertical) + "  ab" + Repeat(' ', 20) +
                                Glyph(kDoubleVertical));  // from left + 3, not centred
  EXPECT_EQ(Row(7, 27, 52),
            Glyph(kDoubleVertical) + "  cd" + Repeat(' ', 20) + Glyph(kDoubleVertical));
  EXPECT_EQ(Row(8, 27, 52), Line(kDoubleBottomLeft, kDoubleHorizontal, 24, kDoubleBottomRight));
  // The pattern holds no blanks, so a blank here would mean a cleared cell. This is cell 8 * 80 +
  // 26 = 666, and 666 % 90 = 36 steps from "!" is "E".
  EXPECT_NE(Row(9, 27, 27), " ");  // the pattern below is untouched
}

TEST_F(DialogsTest, EmptyTitleGivesNoTitleRows) {
  console::MessageWindow(1, 5, "", "one line");
  EXPECT_EQ(Row(5, 33, 33), Glyph(kSingleTopLeft));
  EXPECT_EQ(Row(6, 36, 43), "one line");
  EXPECT_EQ(Row(7, 33, 33), Glyph(kSingleBottomLeft));  // 3 rows high

  // The single-line box is still on the screen at the same place, so the dialog has to draw over
  // it.
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::ShowMessage(5, "", "one line"), 1);
  const ScreenShot& shown = device.key_reads.at(0);
  EXPECT_EQ(shown.Row(5, 33, 33), Glyph(kDoubleTopLeft));
  EXPECT_EQ(shown.Row(6, 36, 43), "one line");
  // This row held the bottom edge of the earlier box; in the dialog it is the blank row between
  // text and button.
  EXPECT_EQ(shown.Row(7, 34, 46), Repeat(' ', 13));
  EXPECT_EQ(shown.Row(8, 39, 40), "Ok");
  EXPECT_EQ(shown.Row(9, 33, 33), Glyph(kDoubleBottomLeft));  // 5 rows high
}

TEST_F(DialogsTest, TextEndingInNewLineHasRoomAndDoesNotScroll) {
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::ShowMessage(4, "T", "first\n"), 1);
  const ScreenShot& shown = device.key_reads.at(0);
  // 2 lines: text rows 7 and 8, blank row 9, buttons on row 10, bottom edge on row 11.
  EXPECT_EQ(shown.Row(5, 39, 39), "T");
  // Had the final new line scrolled the text area, "first" would no longer be on row 7.
  EXPECT_EQ(shown.Row(7, 37, 41), "first");
  EXPECT_EQ(shown.Row(10, 38, 39), "Ok");
  EXPECT_EQ(shown.Row(11, 34, 34), Glyph(kDoubleBottomLeft));
}

TEST_F(DialogsTest, AskButtonsUsesTheCallersLabelsSelectionAndTextUnformatted) {
  const char* const labels[] = {"Retry", "oMit this diskette", "Cancel"};
  device.Type("m");
  device.PushKey(kKeyEnter);
  // The percent signs would be taken as conversions if the text were used as a printf format; row
  // 11 must show all 44 characters unchanged.
  const char* text = "100% full %s, insert another diskette please";
  // The dialog opens on index 2, "Cancel". Confirming "oMit this diskette" gives 0, as "Cancel"
  // does below; "Retry", the first label, gives 1.
  EXPECT_EQ(console::AskButtons(8, labels, 3, 2, "Disk", text), 0);
  // Width 44: columns 15 to 65, spacing 12, the buttons centred on 27, 39 and 51.
  const ScreenShot& first = device.key_reads.at(0);
  const ScreenShot& after_m = device.key_reads.at(1);
  EXPECT_EQ(first.Row(11, 18, 61), text);
  // Each label starts at its centre less half its width: 27 - 2 = 25, 39 - 9 = 30 and 51 - 3 = 48.
  // So the three touch without a gap, and columns 30 and 48 below are the first letters of the
  // second and third.
  EXPECT_EQ(first.Row(13, 25, 53),
            "Retry"
            "oMit this diskette"
            "Cancel");
  const std::uint8_t normal = Colors(kLightGrey, kBlack), swapped = Colors(kBlack, kLightGrey);
  EXPECT_EQ(first.Attr(13, 48), swapped);  // "Cancel" highlighted first
  EXPECT_EQ(first.Attr(13, 30), normal);
  EXPECT_EQ(after_m.Attr(13, 48), normal);
  EXPECT_EQ(after_m.Attr(13, 30), swapped);  // "m" moved to "oMit this diskette"

  // Left from the first button wraps round to the last.
  device.PushKeys({kKeyLeft, kKeyEnter});  // from "Retry" (selected 0) to "Cancel"
  EXPECT_EQ(console::AskButtons(8, labels, 3, 0, "Disk", "text"), 0);
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::AskButtons(8, labels, 3, 0, "Disk", "text"), 1);
}

TEST_F(DialogsTest, DialogInsideASavedScreenLeavesEverythingAsItWas) {
  FillPattern();
  console::PushColors(7, 1);
  console::MessageWindow(1, 3, "Progress", "Working...");
  console::SaveScreen();
  // Taken after SaveScreen, with the progress window showing, so the dialog must bring back that
  // window and not just the pattern.
  const termcodec::ScreenCells before = screen().Cells();
  device.PushKey(kKeyEnter);
  EXPECT_EQ(console::AskOkCancel(10, "Question", "Go on?"), 1);
  EXPECT_EQ(screen().Cells(), before);
  EXPECT_EQ(screen().Attribute(), Colors(kLightGrey, kBlue));
  // The save left is the one made above: the dialog has removed its own and no more.
  EXPECT_EQ(console::ScreenSaveDepth(), 1);
  // Takes off the outer save, since TearDown expects a depth of 0; the colours pushed before it
  // are popped after it.
  console::RestoreScreen();
  console::PopColors();
}

}  // namespace
}  // namespace console_test
