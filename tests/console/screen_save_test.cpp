// The stack of screen copies: byte-for-byte restores, nesting, and its three failures.
#include <cstdlib>
#include <new>

#include "console_fixture.h"
#include "tests/support/death_regex.h"
#include "tests/support/screen_names.h"

// Lets a test make the allocation of one screen copy fail.
namespace {

using namespace testsupport::cells;
// Saves and restores whole screens and compares their cells with copies taken by the tests. Saves
// are last in, first out, and a failed save or restore prints a report at the cursor and waits for
// a key, which the tests script in advance. Setting this flag makes the replaced allocation
// function below refuse exactly the requests that are as large as one screen copy. It is set only
// inside the death test's child process, so the other tests allocate normally.
bool fail_screen_copies = false;

}  // namespace

// Replaces the non-throwing allocation for the whole test program. Other sizes go on to the
// ordinary operator new, whose exception has to be turned into a null pointer here, because an
// exception leaving a noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (fail_screen_copies && size == sizeof(termcodec::ScreenCells)) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace console_test {
namespace {

class ScreenSaveTest : public ConsoleTest {};

// Changes colours as well as cells and leaves 14 on 4 current, so a test can tell whether a
// restore touched the colours.
void DrawOverEverything() {
  console::SetColors(14, 4);
  console::ClearScreen();
  console::DrawBox(2, 1, 1, 25, 80);
  console::PutCentered(12, "over");
}

TEST_F(ScreenSaveTest, RestoreBringsBackEveryCellButNotTheCursorOrColours) {
  FillPattern();
  console::SetColors(2, 0);
  const termcodec::ScreenCells before = screen().Cells();
  console::SaveScreen();
  EXPECT_EQ(console::ScreenSaveDepth(), 1);
  DrawOverEverything();
  console::MoveTo(7, 9);
  console::RestoreScreen();
  EXPECT_EQ(screen().Cells(), before);
  EXPECT_EQ(console::ScreenSaveDepth(), 0);
  // The cursor and colours stay as they were just before the restore, not as they were at the
  // save.
  EXPECT_EQ(screen().Row(), 7);
  EXPECT_EQ(screen().Column(), 9);
  EXPECT_EQ(screen().Attribute(), Colors(kYellow, kRed));
}

TEST_F(ScreenSaveTest, SavesNest) {
  FillPattern();
  const termcodec::ScreenCells first = screen().Cells();
  console::SaveScreen();
  console::PutAt(3, 3, "second");
  const termcodec::ScreenCells second = screen().Cells();
  console::SaveScreen();
  DrawOverEverything();
  console::RestoreScreen();
  // The later copy comes back first and still holds "second"; the pop after it uncovers the
  // earlier screen.
  EXPECT_EQ(screen().Cells(), second);
  console::RestoreScreen();
  EXPECT_EQ(screen().Cells(), first);
}

TEST_F(ScreenSaveTest, RestoreWithNothingSavedIsReportedAndRestoresNothing) {
  FillPattern();
  const termcodec::ScreenCells before = screen().Cells();
  console::MoveTo(1, 1);
  device.PushKey(termcodec::kKeyEnter);
  console::RestoreScreen();
  EXPECT_EQ(Row(1, 1, 23), "Screen stack underflow.");
  EXPECT_TRUE(IsCheckLocation(Row(2, 1, 16)));
  // Only the report's cells changed.
  const termcodec::ScreenCells& after = screen().Cells();
  // A row takes 160 bytes, a character and an attribute for each of 80 cells. Skipping two rows
  // leaves out the report and compares rows 3 to 25.
  EXPECT_TRUE(std::equal(after.begin() + 2 * 160, after.end(), before.begin() + 2 * 160));
}

TEST_F(ScreenSaveTest, SixthSaveIsReportedAndTheNextRestoresPopTheEarlierCopies) {
  std::vector<termcodec::ScreenCells> copies;
  for (int i = 0; i < console::kScreenSaves; ++i) {
    // A different text in each copy makes a restore in the wrong order visible.
    console::PutAt(10, 1, "copy %d", i);
    copies.push_back(screen().Cells());
    console::SaveScreen();
  }
  console::MoveTo(20, 1);
  device.PushKey(termcodec::kKeyEnter);
  console::SaveScreen();
  EXPECT_EQ(Row(20, 1, 22), "Screen stack overflow.");
  // The refused save adds no entry, so the next restore brings back the last good copy and wipes
  // the report from row 20.
  EXPECT_EQ(console::ScreenSaveDepth(), console::kScreenSaves);
  for (int i = console::kScreenSaves - 1; i >= 0; --i) {
    console::RestoreScreen();
    EXPECT_EQ(screen().Cells(), copies[i]) << i;
  }
}

TEST_F(ScreenSaveTest, NoMemoryForACopyReportsAndEndsWithStatusOne) {
  // The threadsafe style runs the test binary again for the child, so the flag and the exit
  // handler never take effect in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // What the screen shows at the exit goes to stderr, where the test can read it.
        std::atexit([] {
          // The handler is a plain function and can capture nothing, so it reaches the screen
          // through the platform call instead of the fixture.
          for (int r = 1; r <= 3; ++r) {
            std::string text;
            for (int c = 1; c <= 80; ++c)
              text.push_back(static_cast<char>(platform::Screen().CharAt(r, c)));
            std::fprintf(stderr, "row%d:%s\n", r, Trim(text).c_str());
          }
        });
        device.PushKey(termcodec::kKeyEnter);
        fail_screen_copies = true;
        console::SaveScreen();
      },
      ::testing::ExitedWithCode(1),
      testsupport::ContainsExtendedRegex("row1:mem=[0-9]+, stack=[0-9]+\\.ScreenSave\n"));
}

}  // namespace
}  // namespace console_test
