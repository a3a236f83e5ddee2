// Key codes for typed characters, standard output on and off the console, the process exit.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "console_fixture.h"
#include "tests/support/screen_names.h"

namespace console_test {
namespace {

using namespace testsupport::cells;

// Checks the lowest layer that the console rests on: turning characters into key codes, writing
// standard output, installing a device and ending the process. A device object takes over from the
// built-in memory device while it lives, and that decides whether standard output goes to the
// screen or to descriptor 1. Tests of a process that ends run in a child and are judged by its
// exit status and what it wrote to stderr.
TEST(KeyForCharacter, UsLayoutScanCodes) {
  struct Case {
    char c;
    int scan;
  };
  const Case cases[] = {
      {'a', 0x1E}, {'A', 0x1E},  {'b', 0x30}, {'q', 0x10}, {'p', 0x19}, {'l', 0x26},  {'z', 0x2C},
      {'m', 0x32}, {'1', 0x02},  {'!', 0x02}, {'0', 0x0B}, {')', 0x0B}, {'%', 0x06},  {'-', 0x0C},
      {'_', 0x0C}, {'=', 0x0D},  {'+', 0x0D}, {'[', 0x1A}, {'{', 0x1A}, {']', 0x1B},  {';', 0x27},
      {':', 0x27}, {'\'', 0x28}, {'"', 0x28}, {'`', 0x29}, {'~', 0x29}, {'\\', 0x2B}, {'|', 0x2B},
      {',', 0x33}, {'<', 0x33},  {'.', 0x34}, {'>', 0x34}, {'/', 0x35}, {'?', 0x35},  {' ', 0x39},
  };
  // Both characters of one key share its scan code, "1" and "!" for example, and only the
  // character part of the key differs.
  for (const Case& c : cases) {
    EXPECT_EQ(termcodec::KeyForCharacter(c.c),
              termcodec::MakeKey(c.scan, static_cast<std::uint8_t>(c.c)))
        << c.c;
  }
  // No printable ASCII character may lack a scan code, or a script that types it would send a key
  // without one.
  for (int c = 0x20; c <= 0x7E; ++c) {
    EXPECT_NE(termcodec::ScanOf(termcodec::KeyForCharacter(static_cast<char>(c))), 0) << c;
  }
}

class StandardOutputTest : public ConsoleTest {};

TEST_F(StandardOutputTest, OnTheConsoleTextGoesOntoTheScreenAndBelRingsTheBell) {
  console::SetColors(7, 1);
  console::ClearScreen();
  screen().SetWindow(5, 5, 6, 10);  // standard output ignores the window
  // The position counts within the window, so 1, 1 is row 5, column 5 of the screen.
  screen().SetPosition(1, 1);
  const int presents = device.Presents();
  // The literal is split because a hexadecimal escape takes in all the hex digits after it, and
  // "cdef" would become part of the bell character.
  platform::StandardOutput(
      "ab\x07"
      "cdefghij\nk");
  // The text runs past the window's right edge at column 10 and the bell takes no cell. The line
  // break then leads to column 1 of the screen, not of the window.
  EXPECT_EQ(Row(5, 5, 14), "abcdefghij");
  EXPECT_EQ(Row(6, 1, 2), "k ");
  EXPECT_EQ(Attr(5, 14), Colors(kLightGrey, kBlue));
  EXPECT_EQ(device.Bells(), 1);
  EXPECT_GT(device.Presents(), presents);
}

TEST(StandardOutputOffConsole, TextIsWrittenToDescriptorOne) {
  ASSERT_FALSE(platform::ConsoleActive());
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // Text still buffered would otherwise be written later, into the pipe.
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(::dup2(pipe_ends[1], STDOUT_FILENO), 0);
  platform::StandardOutput("Thank you\x07.");
  // Standard output is put back before anything is checked, so failure messages reach the
  // terminal. With both write ends closed, the read below returns even if nothing was written.
  ASSERT_GE(::dup2(saved, STDOUT_FILENO), 0);
  ::close(saved);
  ::close(pipe_ends[1]);
  char got[64] = {};
  const ssize_t n = ::read(pipe_ends[0], got, sizeof got - 1);
  ::close(pipe_ends[0]);
  // A failed read returns -1, which as a size would be enormous, so it counts as an empty text.
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "Thank you\x07.");
}

TEST(InstallDevice, HeadlessDeviceInstallsItselfAndPutsTheMemoryDeviceBack) {
  EXPECT_FALSE(platform::ConsoleActive());
  {
    platform::HeadlessDevice device;
    EXPECT_TRUE(platform::ConsoleActive());
    EXPECT_EQ(&platform::Device(), &device);
  }
  EXPECT_FALSE(platform::ConsoleActive());
  EXPECT_EQ(platform::ReadKeyCode(), termcodec::kKeyFailed);  // the memory device has no keys
}

TEST(ExitProcess, EndsWithTheStatusAfterShuttingTheDeviceDown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct ShutdownReporter : platform::HeadlessDevice {
    // The message on stderr is how the parent learns that the shutdown ran before the exit.
    void Shutdown() override { std::fputs("device shut down\n", stderr); }
  };
  EXPECT_EXIT(
      {
        static ShutdownReporter device;
        platform::ExitProcess(3);
      },
      ::testing::ExitedWithCode(3), "device shut down");
}

// One key is scripted and two are read. The abort turns an unexpected wait for a key into a
// failure instead of a test that hangs.
TEST(HeadlessDevice, ReadingPastTheScriptAbortsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        platform::HeadlessDevice device;
        device.PushKey(termcodec::kKeyEnter);
        platform::ReadKeyCode();
        platform::ReadKeyCode();
      },
      "no more keys");
}

}  // namespace
}  // namespace console_test
