// A headless console for each test: a fresh screen, scripted keys, a copy of the screen
// at every key read (the shared recording device), and checks that the code under test
// used every scripted key and left its screen saves balanced.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/headless/headless.h"
#include "platform/screen.h"
#include "termcodec/keys.h"
#include "tests/support/recording_device.h"

namespace console_test {

// The device keeps the screen at every key read (device.key_reads).
using testsupport::RecordingDevice;
using testsupport::ScreenShot;

class ConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(device.KeysLeft(), 0u) << "scripted keys left unread";
    EXPECT_EQ(console::ScreenSaveDepth(), 0) << "screen saves left on the stack";
  }

  termcodec::TextScreen& screen() { return platform::Screen(); }
  std::string Row(int row, int from = 1, int to = termcodec::kScreenColumns) const {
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

inline int KeyOf(std::uint8_t scan_code) { return termcodec::MakeKey(scan_code, 0); }

// Row text with the trailing blanks cut.
inline std::string Trim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The second line of a console check report: "F=console, l=<line>."
inline ::testing::AssertionResult IsCheckLocation(const std::string& row) {
  if (std::regex_match(Trim(row), std::regex("F=console, l=[0-9]+\\.")))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not a check location: \"" << row << "\"";
}

// Fills the whole screen with a pattern of characters and attributes so that a change
// anywhere shows.
inline void FillPattern() {
  termcodec::ScreenCells cells{};
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = static_cast<std::uint8_t>('!' + (i / 2) % 90);
    cells[i + 1] = static_cast<std::uint8_t>((i / 2) % 251);
  }
  platform::Screen().SetCells(cells);
}

}  // namespace console_test
