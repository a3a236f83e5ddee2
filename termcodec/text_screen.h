// The text screen: an 80 x 25 cell image with a text window, a cursor, colours and a
// wrapping mode: the screen operations of a PC text-mode library, on memory. Pure: the
// platform's console device shows it (platform/screen.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace termcodec {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr std::size_t kScreenBytes = kScreenRows * kScreenColumns * 2;

// Row 1 first, each row from column 1 to 80; each cell the character (code page 437)
// then the attribute (background * 16 + text colour, + 128 when the text blinks).
using ScreenCells = std::array<std::uint8_t, kScreenBytes>;

inline constexpr std::uint16_t kCursorHidden = 0x2000;
inline constexpr std::uint16_t kCursorUnderline = 0x0707;

// The screen operations a PC text-mode library gives. Positions are 1-based and relative
// to the current text window; the window rests at the full screen (1, 1, 25, 80).
class TextScreen {
 public:
  TextScreen();

  // Reversed corners are swapped, coordinates clamped to the screen; the cursor goes to
  // the window's top-left cell.
  void SetWindow(int top, int left, int bottom, int right);
  void SetFullWindow() { SetWindow(1, 1, kScreenRows, kScreenColumns); }
  int WindowTop() const { return top_; }
  int WindowLeft() const { return left_; }
  int WindowBottom() const { return bottom_; }
  int WindowRight() const { return right_; }

  // Clamped to the window's nearest row and column.
  void SetPosition(int row, int column);
  int Row() const;     // within the window
  int Column() const;  // within the window
  int ScreenRow() const { return cursor_row_; }
  int ScreenColumn() const { return cursor_column_; }

  // Writes at the cursor in the current colours and advances it: "\n" goes to the first
  // column of the next window row, "\r" to the first column of this row, every other byte
  // is a glyph. Below the last row the window scrolls up one row. With wrapping on, writing
  // into the last column moves to the next row; with it off, the rest of the line is dropped.
  void Output(std::string_view text);
  bool SetWrap(bool on);  // returns the previous mode
  bool Wrap() const { return wrap_; }

  // Writes as standard output did on the PC: at the cursor, over the whole screen
  // whatever the window, keeping each cell's attribute; "\n" is a carriage return and a
  // line feed, BEL (0x07) is left to the caller.
  void Teletype(std::string_view text);

  void SetTextColor(int color) { text_color_ = color & 0x1F; }  // 0 to 15, + 16 blink
  void SetBackground(int color) { background_ = color & 0x07; }
  int TextColor() const { return text_color_; }
  int Background() const { return background_; }
  std::uint8_t Attribute() const;

  void ClearWindow();  // spaces in the current background; cursor to the window's (1, 1)

  void SetCursorShape(std::uint16_t shape) { cursor_shape_ = shape; }
  std::uint16_t CursorShape() const { return cursor_shape_; }
  bool CursorVisible() const { return (cursor_shape_ & kCursorHidden) == 0; }

  const ScreenCells& Cells() const { return cells_; }
  void SetCells(const ScreenCells& cells) { cells_ = cells; }
  // Screen coordinates, 1-based.
  std::uint8_t CharAt(int row, int column) const;
  std::uint8_t AttrAt(int row, int column) const;

 private:
  void PutGlyph(std::uint8_t ch);
  void NewLine();
  void ScrollWindowUp();

  ScreenCells cells_{};
  int top_ = 1, left_ = 1, bottom_ = kScreenRows, right_ = kScreenColumns;
  int cursor_row_ = 1, cursor_column_ = 1;  // screen coordinates
  bool wrap_ = true;
  bool line_dropped_ = false;  // wrapping off and the line reached the last column
  int text_color_ = 7, background_ = 0;
  std::uint16_t cursor_shape_ = kCursorUnderline;
};

}  // namespace termcodec
