// The diff writer: only cells that changed, absolute moves, colour changes only when the
// attribute changes.
#include "platform/terminal_writer.h"

#include <vector>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr int kCursorUnknown = -1;

std::size_t CellOffset(int row, int column) {
  return (static_cast<std::size_t>(row) * kScreenColumns + column) * 2;
}

void AppendNumber(std::string& out, int value) { out += std::to_string(value); }

// The SGR parameters of each part of an attribute.
int ForegroundCode(std::uint8_t attribute) {
  const int color = attribute & 0x0F;
  return (color >= 8 ? 90 : 30) + AnsiColor(color & 7);
}
int BackgroundCode(std::uint8_t attribute) { return 40 + AnsiColor((attribute >> 4) & 7); }
bool Blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

}  // namespace

void AppendAttributeChange(std::string& out, int previous, std::uint8_t attribute) {
  if (previous == attribute) return;
  out += "\x1b[";
  if (previous < 0) {
    // Unknown state: reset everything, then set each part.
    out += Blinks(attribute) ? "0;5;" : "0;";
    AppendNumber(out, ForegroundCode(attribute));
    out += ';';
    AppendNumber(out, BackgroundCode(attribute));
    out += 'm';
    return;
  }
  const auto before = static_cast<std::uint8_t>(previous);
  bool first = true;
  const auto part = [&](int code) {
    if (!first) out += ';';
    AppendNumber(out, code);
    first = false;
  };
  if (Blinks(before) != Blinks(attribute)) part(Blinks(attribute) ? 5 : 25);
  if ((before & 0x0F) != (attribute & 0x0F)) part(ForegroundCode(attribute));
  if ((before & 0x70) != (attribute & 0x70)) part(BackgroundCode(attribute));
  out += 'm';
}

void AppendCursorMove(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, row);
  if (column != 1) {
    out += ';';
    AppendNumber(out, column);
  }
  out += 'H';
}

void TerminalWriter::Update(const ScreenCells& cells, const CursorState& cursor,
                            std::string& out) {
  if (!valid_) {
    // Clear in the terminal's default colours: a terminal larger than the image shows
    // nothing but the image at its top-left.
    out += "\x1b[0m\x1b[2J";
    attribute_ = kCursorUnknown;
    cursor_row_ = kCursorUnknown;
    cursor_column_ = kCursorUnknown;
    cursor_visible_ = -1;
  }
  for (int row = 0; row < kScreenRows; ++row) UpdateRow(cells, row, out);
  sent_ = cells;
  valid_ = true;

  if (cursor.visible) {
    const int row = cursor.row - 1, column = cursor.column - 1;
    if (row != cursor_row_ || column != cursor_column_) {
      AppendCursorMove(out, cursor.row, cursor.column);
      cursor_row_ = row;
      cursor_column_ = column;
    }
    if (cursor_visible_ != 1) out += "\x1b[?25h";
    cursor_visible_ = 1;
  } else {
    if (cursor_visible_ != 0) out += "\x1b[?25l";
    cursor_visible_ = 0;
  }
}

void TerminalWriter::UpdateRow(const ScreenCells& cells, int row, std::string& out) {
  const auto changed = [&](int column) {
    const std::size_t at = CellOffset(row, column);
    return !valid_ || cells[at] != sent_[at] || cells[at + 1] != sent_[at + 1];
  };
  for (int column = 0; column < kScreenColumns; ++column) {
    if (!changed(column)) continue;
    if (cursor_row_ != row || cursor_column_ != column) {
      // Bridge a short gap of unchanged cells on this row by writing them again when that
      // is cheaper than a cursor move and needs no colour change.
      bool bridged = false;
      if (cursor_row_ == row && cursor_column_ >= 0 && cursor_column_ < column) {
        std::string gap;
        bool same_colours = true;
        for (int c = cursor_column_; c < column && same_colours; ++c) {
          const std::size_t at = CellOffset(row, c);
          same_colours = cells[at + 1] == attribute_;
          gap += Cp437Glyph(cells[at]);
        }
        std::string move;
        AppendCursorMove(move, row + 1, column + 1);
        if (same_colours && gap.size() <= move.size()) {
          out += gap;
          bridged = true;
        }
      }
      if (!bridged) AppendCursorMove(out, row + 1, column + 1);
      cursor_row_ = row;
    }
    PutCell(cells, row, column, out);
  }
}

void TerminalWriter::PutCell(const ScreenCells& cells, int row, int column, std::string& out) {
  const std::size_t at = CellOffset(row, column);
  AppendAttributeChange(out, attribute_, cells[at + 1]);
  attribute_ = cells[at + 1];
  out += Cp437Glyph(cells[at]);
  // Without line wrap the cursor stays on the last column of the terminal, which may be
  // column 80 or further right: its position is then not known for sure.
  cursor_row_ = row;
  cursor_column_ = column + 1 < kScreenColumns ? column + 1 : kCursorUnknown;
}

std::string TooSmallMessage(int rows, int columns) {
  return "Dervanto needs a terminal of at least " + std::to_string(kScreenColumns) + " x " +
         std::to_string(kScreenRows) + "; this one is " + std::to_string(columns) + " x " +
         std::to_string(rows) + ". Please enlarge the window, or press Esc to leave.";
}

void AppendTooSmallScreen(std::string& out, int rows, int columns) {
  out += "\x1b[0m\x1b[2J\x1b[?25l";
  const std::string text = TooSmallMessage(rows, columns);
  const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : 1;

  // Word-wrap; a word longer than the line is cut.
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));

  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < rows; ++i) {
    AppendCursorMove(out, static_cast<int>(i) + 1, 1);
    out += lines[i];
  }
}

}  // namespace platform
