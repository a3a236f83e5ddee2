// A headless console device that keeps a picture of the screen whenever the code under
// test shows it, waits for a key or hands the terminal to a child program, so that a test
// can look at every screen afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/screen.h"

namespace testsupport {

// The screen at one moment: characters and attributes, the cursor's shape and place.
struct ScreenShot {
  termcodec::ScreenCells cells{};
  std::uint16_t cursor_shape = 0;
  int row = 0, column = 0;  // the cursor, screen coordinates

  static ScreenShot Of(const termcodec::TextScreen& screen);

  std::uint8_t Char(int r, int c) const { return cells[Index(r, c)]; }
  std::uint8_t Attr(int r, int c) const { return cells[Index(r, c) + 1]; }
  // The characters of row `r` (1-based) from column `from` to `to`.
  std::string Row(int r, int from = 1, int to = termcodec::kScreenColumns) const;
  // Every row, each followed by "\n".
  std::string Text() const;
  bool Shows(std::string_view text) const { return AttributeOf(text) >= 0; }
  // The attribute of the first cell of `text` where a row shows it, or -1.
  int AttributeOf(std::string_view text) const;

  static std::size_t Index(int r, int c) {
    return (static_cast<std::size_t>(r - 1) * termcodec::kScreenColumns + (c - 1)) * 2;
  }
};

class RecordingDevice : public platform::HeadlessDevice {
 public:
  void Present(const termcodec::TextScreen& screen) override;
  int ReadKey(const termcodec::TextScreen& screen) override;
  void Suspend(const termcodec::TextScreen& screen) override;

  // The key read `read` (from 0), or a blank screen when there were fewer reads.
  ScreenShot AtRead(std::size_t read) const;
  // Whether any presented screen showed the text.
  bool Shown(std::string_view text) const { return AttributeOf(text) >= 0; }
  // The attribute of the text on the first presented screen that showed it, or -1.
  int AttributeOf(std::string_view text) const;

  std::vector<ScreenShot> presented;  // at every present
  std::vector<ScreenShot> key_reads;  // at every key read, before the key is taken
  std::vector<ScreenShot> suspended;  // at every hand-over to a child program
  // Called after each key read with the number of reads so far (to press keys ahead of
  // time).
  std::function<void(int)> after_read;
};

}  // namespace testsupport
