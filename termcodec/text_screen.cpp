// The 80 x 25 cell image with its text window, cursor, colours and wrapping mode: the
// screen operations of a PC text-mode library, on memory.
#include <algorithm>
#include <cstring>
#include <utility>

#include "termcodec/text_screen.h"

namespace termcodec {
namespace {

// Keeps the screen as character and attribute byte pairs, with the window and cursor held in
// 1-based screen coordinates. Output passes glyphs to PutGlyph and line ends to NewLine, which
// scroll the window alone, while Teletype moves and scrolls over the whole screen by itself.
// PutGlyph sets line_dropped_ when it fills the last column with wrapping off, and the operations
// that place the cursor anew clear it.
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kStartAttribute = 0x07;  // light grey on black

// Byte offset of a cell's character; its attribute is one byte further. Row 2, column 1 gives (80
// + 0) * 2 = 160. Nothing is checked here, so callers must pass rows 1 to 25 and columns 1 to 80.
std::size_t CellIndex(int row, int column) {
  return (static_cast<std::size_t>(row - 1) * kScreenColumns +
          static_cast<std::size_t>(column - 1)) *
         2;
}

}  // namespace

TextScreen::TextScreen() {
  for (std::size_t i = 0; i < kScreenBytes; i += 2) {
    cells_[i] = kBlank;
    cells_[i + 1] = kStartAttribute;
  }
}

void TextScreen::SetWindow(int top, int left, int bottom, int right) {
  // Clamping keeps the order made here, so top_ <= bottom_ and left_ <= right_ hold and the window
  // has at least one cell: rows 30 and 5 become 5 to 25.
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  top_ = std::clamp(top, 1, kScreenRows);
  bottom_ = std::clamp(bottom, 1, kScreenRows);
  left_ = std::clamp(left, 1, kScreenColumns);
  right_ = std::clamp(right, 1, kScreenColumns);
  cursor_row_ = top_;
  cursor_column_ = left_;
  line_dropped_ = false;
}

void TextScreen::SetPosition(int row, int column) {
  // In a window of rows 5 to 10, row 9 is clamped to 6 and lands on screen row 4 + 6 = 10.
  cursor_row_ = top_ - 1 + std::clamp(row, 1, bottom_ - top_ + 1);
  cursor_column_ = left_ - 1 + std::clamp(column, 1, right_ - left_ + 1);
  line_dropped_ = false;
}

int TextScreen::Row() const { return cursor_row_ - top_ + 1; }
int TextScreen::Column() const { return cursor_column_ - left_ + 1; }

std::uint8_t TextScreen::Attribute() const {
  // Blink moves from bit 4 of the text colour to bit 7, clear of the background in bits 4 to 6:
  // 0x1E on 1 gives 0x9E.
  const int blink = (text_color_ & 0x10) ? 0x80 : 0;
  return static_cast<std::uint8_t>(background_ * 16 + (text_color_ & 0x0F) + blink);
}

void TextScreen::ScrollWindowUp() {
  const std::size_t span = static_cast<std::size_t>(right_ - left_ + 1) * 2;
  for (int row = top_; row < bottom_; ++row) {
    // Going from the top down, each row is read before it is overwritten. A one-row window skips
    // this loop and is just blanked.
    std::memmove(&cells_[CellIndex(row, left_)], &cells_[CellIndex(row + 1, left_)], span);
  }
  const std::uint8_t attribute = Attribute();
  for (int column = left_; column <= right_; ++column) {
    cells_[CellIndex(bottom_, column)] = kBlank;
    cells_[CellIndex(bottom_, column) + 1] = attribute;
  }
}

void TextScreen::NewLine() {
  cursor_column_ = left_;
  line_dropped_ = false;
  // Teletype ignores the window and can leave the cursor below it, hence >= and the pull back to
  // the last row.
  if (cursor_row_ >= bottom_) {
    cursor_row_ = bottom_;
    ScrollWindowUp();
  } else {
    ++cursor_row_;
  }
}

void TextScreen::PutGlyph(std::uint8_t ch) {
  if (line_dropped_) return;
  const std::size_t at = CellIndex(cursor_row_, cursor_column_);
  cells_[at] = ch;
  cells_[at + 1] = Attribute();
  if (cursor_column_ < right_) {
    ++cursor_column_;
  } else if (wrap_) {
    // Wrapping happens at once, so a glyph in the window's bottom right cell scrolls it without
    // waiting for the next one.
    NewLine();
  } else {
    line_dropped_ = true;  // the cursor stays in the last column until "\n" or "\r"
  }
}

void TextScreen::Output(std::string_view text) {
  for (const char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch == '\n') {
      NewLine();
    } else if (ch == '\r') {
      cursor_column_ = left_;
      line_dropped_ = false;
    } else {
      PutGlyph(ch);
    }
  }
}

bool TextScreen::SetWrap(bool on) {
  const bool previous = wrap_;
  wrap_ = on;
  return previous;
}

void TextScreen::Teletype(std::string_view text) {
  // The PC's teletype output ignores the text window and keeps each cell's attribute;
  // a new bottom line takes the attribute of the cell the cursor stood on.
  auto scroll_screen = [this] {
    // Both paths into line_feed set the column to 1 first, so this is the attribute of the bottom
    // row's first cell.
    const std::uint8_t attribute = cells_[CellIndex(cursor_row_, cursor_column_) + 1];
    // Moves 4000 - 160 = 3840 bytes, rows 2 to 25, up one row; the ranges overlap, so memcpy would
    // not do.
    std::memmove(&cells_[0], &cells_[CellIndex(2, 1)], kScreenBytes - kScreenColumns * 2);
    for (int column = 1; column <= kScreenColumns; ++column) {
      cells_[CellIndex(kScreenRows, column)] = kBlank;
      cells_[CellIndex(kScreenRows, column) + 1] = attribute;
    }
  };
  auto line_feed = [&] {
    if (cursor_row_ >= kScreenRows) {
      cursor_row_ = kScreenRows;
      scroll_screen();
    } else {
      ++cursor_row_;
    }
  };
  for (const char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch == '\n') {
      cursor_column_ = 1;
      line_feed();
    } else if (ch == '\r') {
      cursor_column_ = 1;
    } else if (ch == '\b') {
      // Backspace erases nothing and stops at column 1 instead of going back to the previous row.
      if (cursor_column_ > 1) --cursor_column_;
    } else {
      cells_[CellIndex(cursor_row_, cursor_column_)] = ch;
      if (cursor_column_ < kScreenColumns) {
        ++cursor_column_;
      } else {
        cursor_column_ = 1;
        line_feed();
      }
    }
  }
  line_dropped_ = false;
}

void TextScreen::ClearWindow() {
  const std::uint8_t attribute = Attribute();
  for (int row = top_; row <= bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) {
      cells_[CellIndex(row, column)] = kBlank;
      cells_[CellIndex(row, column) + 1] = attribute;
    }
  }
  cursor_row_ = top_;
  cursor_column_ = left_;
  line_dropped_ = false;
}

std::uint8_t TextScreen::CharAt(int row, int column) const {
  // Coordinates off the screen read the nearest edge cell: (0, 90) reads row 1, column 80.
  return cells_[CellIndex(std::clamp(row, 1, kScreenRows), std::clamp(column, 1, kScreenColumns))];
}

std::uint8_t TextScreen::AttrAt(int row, int column) const {
  return cells_[CellIndex(std::clamp(row, 1, kScreenRows), std::clamp(column, 1, kScreenColumns)) +
                1];
}

}  // namespace termcodec
