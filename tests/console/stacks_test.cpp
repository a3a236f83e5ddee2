// The colour and cursor-shape stacks: 19 entries, with a report on overflow and underflow
// that leaves the current values as they are.
#include "console_fixture.h"
#include "tests/support/screen_names.h"

namespace console_test {
namespace {

using namespace testsupport::cells;

// Pushes and pops colours and cursor shapes and checks the screen's current values after each
// stage. A push stores the current value and sets the new one, so a pop returns to what was
// current before the matching push. Pushing on a full stack or popping an empty one prints two
// rows at the cursor and waits for a key; the tests script that key first and keep the cursor on
// row 1, where the shared check looks for the report.
class StacksTest : public ConsoleTest {
 protected:
  void ExpectReport(const std::string& message) {
    EXPECT_EQ(Trim(Row(1)), message);
    EXPECT_TRUE(IsCheckLocation(Trim(Row(2))));
  }
};

TEST_F(StacksTest, PushAndPopRestoreColoursAndShapes) {
  console::SetColors(2, 0);
  console::PushColors(7, 1);
  console::PushColors(0, 3);
  EXPECT_EQ(screen().Attribute(), Colors(kBlack, kCyan));
  console::PopColors();
  EXPECT_EQ(screen().Attribute(), Colors(kLightGrey, kBlue));
  console::PopColors();
  EXPECT_EQ(screen().Attribute(), Colors(kGreen, kBlack));

  console::SetCursorShape(0x2000);
  console::PushCursor(0x0707);
  EXPECT_TRUE(screen().CursorVisible());
  console::PopCursor();
  EXPECT_EQ(screen().CursorShape(), 0x2000);
}

TEST_F(StacksTest, TwentiethColourPushIsReportedAndChangesNothing) {
  console::SetColors(2, 0);
  // The remainders keep the text colour within 0 to 15 and the background within 0 to 7. The last
  // push, i = 18, leaves 2 on 2 current.
  for (int i = 0; i < console::kStackDepth; ++i) console::PushColors(i % 16, i % 8);
  device.PushKey(termcodec::kKeyEnter);
  console::PushColors(15, 7);
  ExpectReport("Color stack overflow.");
  EXPECT_EQ(screen().TextColor(), 18 % 16);
  EXPECT_EQ(screen().Background(), 18 % 8);
  console::PopColors();  // the colours current before the 19th push
  EXPECT_EQ(screen().TextColor(), 17 % 16);
  EXPECT_EQ(screen().Background(), 17 % 8);
  // One pop is done already, so the 18 left empty the stack and bring back the colours set at the
  // start.
  for (int i = 1; i < console::kStackDepth; ++i) console::PopColors();
  EXPECT_EQ(screen().Attribute(), Colors(kGreen, kBlack));
}

TEST_F(StacksTest, ColourPopOnAnEmptyStackIsReportedAndChangesNothing) {
  console::SetColors(3, 4);
  // Esc dismisses the report just as Enter does.
  device.PushKey(termcodec::kKeyEsc);
  console::PopColors();
  ExpectReport("Color stack underflow.");
  EXPECT_EQ(screen().TextColor(), 3);
  EXPECT_EQ(screen().Background(), 4);
}

TEST_F(StacksTest, CursorStackOverflowAndUnderflowAreReported) {
  console::SetCursorShape(0x2000);
  for (int i = 0; i < console::kStackDepth; ++i) console::PushCursor(0x0100 + i);
  device.PushKey(termcodec::kKeyEnter);
  console::PushCursor(0x0707);
  ExpectReport("Cursor stack overflow.");
  // The refused shape is not set either: the nineteenth push, 0x0112, stays current.
  EXPECT_EQ(screen().CursorShape(), 0x0100 + 18);
  for (int i = 0; i < console::kStackDepth; ++i) console::PopCursor();
  EXPECT_EQ(screen().CursorShape(), 0x2000);

  // Removes the first report and puts the cursor back at row 1, so the second one lands where it
  // is checked.
  console::ClearScreen();
  device.PushKey(termcodec::kKeyEnter);
  console::PopCursor();
  ExpectReport("Cursor stack underflow.");
  EXPECT_EQ(screen().CursorShape(), 0x2000);
}

}  // namespace
}  // namespace console_test
