// A headless console for each test: a fresh screen, scripted keys, a copy of the screen
// at every key read, and checks that the code under test used every scripted key and
// left its screen saves balanced.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace console_test {

// What the screen showed while the code under test waited for a key.
struct Snapshot {
  platform::ScreenCells cells;
  std::uint16_t cursor_shape;
  int row, column;  // the cursor, screen coordinates

  std::string Text(int r, int from = 1, int to = platform::kScreenColumns) const {
    std::string text;
    for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(cells[Index(r, c)]));
    return text;
  }
  std::uint8_t Attr(int r, int c) const { return cells[Index(r, c) + 1]; }
  static std::size_t Index(int r, int c) { return ((r - 1) * platform::kScreenColumns + (c - 1)) * 2; }
};

class RecordingDevice : public platform::HeadlessDevice {
 public:
  int ReadKey(const platform::TextScreen& screen) override {
    snapshots.push_back({screen.Cells(), screen.CursorShape(), screen.ScreenRow(), screen.ScreenColumn()});
    const int key = HeadlessDevice::ReadKey(screen);
    if (after_read) after_read(static_cast<int>(snapshots.size()));
    return key;
  }

  std::vector<Snapshot> snapshots;
  // Called after each read with the number of reads so far (to press keys ahead of time).
  std::function<void(int)> after_read;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(device.KeysLeft(), 0u) << "scripted keys left unread";
    EXPECT_EQ(console::ScreenSaveDepth(), 0) << "screen saves left on the stack";
  }

  platform::TextScreen& screen() { return platform::Screen(); }
  std::string Row(int row, int from = 1, int to = platform::kScreenColumns) const {
    return device.RowText(row, from, to);
  }
  std::uint8_t Attr(int row, int column) const { return platform::Screen().AttrAt(row, column); }

  RecordingDevice device;
};

inline std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

inline int KeyOf(std::uint8_t scan_code) { return platform::MakeKey(scan_code, 0); }

// Row text with the trailing blanks cut.
inline std::string Trim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The second line of a console check report: "F=console, l=<line>."
inline ::testing::AssertionResult IsCheckLocation(const std::string& row) {
  if (std::regex_match(Trim(row), std::regex("F=console, l=[0-9]+\\."))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not a check location: \"" << row << "\"";
}

// Fills the whole screen with a pattern of characters and attributes so that a change
// anywhere shows.
inline void FillPattern() {
  platform::ScreenCells cells{};
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = static_cast<std::uint8_t>('!' + (i / 2) % 90);
    cells[i + 1] = static_cast<std::uint8_t>((i / 2) % 251);
  }
  platform::Screen().SetCells(cells);
}

}  // namespace console_test
