// The diff writer: only cells that changed, absolute moves between rows, colour changes
// only when the attribute changes, blank runs erased, and the character set the terminal
// takes (UTF-8, or ASCII with the DEC special graphics set).
#include "termcodec/terminal_writer.h"

#include <array>
#include <vector>

#include "termcodec/cp437.h"

namespace termcodec {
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

void TerminalWriter::SetTerminalSize(int rows, int columns) {
  terminal_rows_ = rows;
  terminal_columns_ = columns;
}

void TerminalWriter::Update(const ScreenCells& cells, const CursorState& cursor, std::string& out) {
  redraw_all_ = false;
  if (!valid_) Clear(cells, out);
  for (int row = 0; row < kScreenRows; ++row) UpdateRow(cells, row, out);
  sent_ = cells;
  valid_ = true;
  redraw_all_ = false;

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

void TerminalWriter::Clear(const ScreenCells& cells, std::string& out) {
  attribute_ = kCursorUnknown;
  cursor_row_ = kCursorUnknown;
  cursor_column_ = kCursorUnknown;
  cursor_visible_ = -1;
  charset_ = -1;
  // The most common colour of the blanks: clearing in it leaves those cells done.
  std::array<int, 256> blanks{};
  int dominant = -1;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const std::size_t at = CellOffset(row, column);
      if (!Blank(cells[at]) || Blinks(cells[at + 1])) continue;
      if (dominant < 0 || ++blanks[cells[at + 1]] > blanks[dominant]) dominant = cells[at + 1];
    }
  }
  const bool exact_size = terminal_rows_ == kScreenRows && terminal_columns_ == kScreenColumns;
  if (!options_.erase_blank_runs || !exact_size || dominant < 0) {
    // In the terminal's default colours: a terminal larger than the image shows nothing
    // but the image at its top-left.
    out += "\x1b[0m\x1b[2J";
    redraw_all_ = true;
    return;
  }
  AppendAttributeChange(out, -1, static_cast<std::uint8_t>(dominant));
  attribute_ = dominant;
  out += "\x1b[2J";
  for (std::size_t at = 0; at < sent_.size(); at += 2) {
    sent_[at] = ' ';
    sent_[at + 1] = static_cast<std::uint8_t>(dominant);
  }
}

bool TerminalWriter::Changed(const ScreenCells& cells, int row, int column) const {
  const std::size_t at = CellOffset(row, column);
  if (redraw_all_ || cells[at + 1] != sent_[at + 1]) return true;
  // 0x00 and the space both show as a blank.
  return cells[at] != sent_[at] && !(Blank(cells[at]) && Blank(sent_[at]));
}

bool TerminalWriter::Blank(std::uint8_t byte) const {
  if (options_.charset == TerminalCharset::kDecGraphics) {
    const AsciiGlyph glyph = Cp437AsciiGlyph(byte);
    return glyph.byte == ' ' && !glyph.graphics;
  }
  return byte == ' ' || byte == 0x00;
}

int TerminalWriter::BlankRunEnd(const ScreenCells& cells, int row, int column) const {
  const std::uint8_t attribute = cells[CellOffset(row, column) + 1];
  // An erased cell does not blink on every terminal: blinking blanks are written.
  if (Blinks(attribute)) return column;
  int end = column;
  while (end < kScreenColumns) {
    const std::size_t at = CellOffset(row, end);
    if (!Blank(cells[at]) || cells[at + 1] != attribute) break;
    ++end;
  }
  return end;
}

void TerminalWriter::AppendGlyph(std::string& out, std::uint8_t byte, int& charset) const {
  if (options_.charset == TerminalCharset::kUtf8) {
    out += Cp437Glyph(byte);
    return;
  }
  const AsciiGlyph glyph = Cp437AsciiGlyph(byte);
  if (glyph.graphics) {
    if (charset != 1) out += "\x1b(0";
    charset = 1;
  } else if (glyph.byte >= 0x5F && charset != 0) {
    // Below 0x5F the graphics set has the ASCII characters: no switch for those.
    out += "\x1b(B";
    charset = 0;
  }
  out += glyph.byte;
}

std::string TerminalWriter::MoveRight(const ScreenCells& cells, int row, int from, int to,
                                      int attribute, int& charset) const {
  std::string best;
  AppendCursorMove(best, row + 1, to + 1);
  std::string forward = "\x1b[";
  if (to - from > 1) AppendNumber(forward, to - from);
  forward += 'C';
  if (forward.size() < best.size()) best = forward;
  // Writing the cells in between again, when they are in the terminal's colours.
  int gap_charset = charset;
  std::string gap;
  for (int column = from; column < to; ++column) {
    const std::size_t at = CellOffset(row, column);
    if (cells[at + 1] != attribute) return best;
    AppendGlyph(gap, cells[at], gap_charset);
    if (gap.size() > best.size()) return best;
  }
  if (gap.size() <= best.size()) {
    charset = gap_charset;
    return gap;
  }
  return best;
}

void TerminalWriter::MoveTo(const ScreenCells& cells, int row, int column, std::string& out) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  if (cursor_row_ == row && cursor_column_ >= 0 && cursor_column_ < column) {
    if (options_.erase_blank_runs) {
      out += MoveRight(cells, row, cursor_column_, column, attribute_, charset_);
    } else {
      // Only rewriting a short gap in the same colours, else an absolute move.
      int charset = charset_;
      std::string gap;
      bool same_colours = true;
      for (int c = cursor_column_; c < column && same_colours; ++c) {
        const std::size_t at = CellOffset(row, c);
        same_colours = cells[at + 1] == attribute_;
        AppendGlyph(gap, cells[at], charset);
      }
      std::string move;
      AppendCursorMove(move, row + 1, column + 1);
      if (same_colours && gap.size() <= move.size()) {
        out += gap;
        charset_ = charset;
      } else {
        out += move;
      }
    }
  } else {
    AppendCursorMove(out, row + 1, column + 1);
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

bool TerminalWriter::EraseBlankRun(const ScreenCells& cells, int row, int column, int end,
                                   std::string& out) {
  const std::uint8_t attribute = cells[CellOffset(row, column) + 1];
  // Only the run's part up to its last changed cell needs to go out.
  int changed_end = end;
  while (changed_end > column + 1 && !Changed(cells, row, changed_end - 1)) --changed_end;
  // What follows on this row: the erase leaves the cursor at the run's start, writing the
  // blanks leaves it after them.
  int next = end;
  while (next < kScreenColumns && !Changed(cells, row, next)) ++next;
  std::string erase = "\x1b[";
  std::size_t erase_cost = 0;
  if (next == kScreenColumns && end == kScreenColumns && terminal_columns_ == kScreenColumns) {
    erase += 'K';
    erase_cost = erase.size();
  } else {
    if (changed_end - column > 1) AppendNumber(erase, changed_end - column);
    erase += 'X';
    erase_cost = erase.size();
  }
  std::size_t write_cost = static_cast<std::size_t>(changed_end - column);
  if (next < kScreenColumns) {
    int charset = charset_;
    erase_cost += MoveRight(cells, row, column, next, attribute, charset).size();
    charset = charset_;
    write_cost += MoveRight(cells, row, changed_end, next, attribute, charset).size();
  }
  if (erase_cost >= write_cost) return false;
  AppendAttributeChange(out, attribute_, attribute);
  attribute_ = attribute;
  out += erase;
  return true;
}

void TerminalWriter::UpdateRow(const ScreenCells& cells, int row, std::string& out) {
  for (int column = 0; column < kScreenColumns; ++column) {
    if (!Changed(cells, row, column)) continue;
    MoveTo(cells, row, column, out);
    if (options_.erase_blank_runs) {
      const int end = BlankRunEnd(cells, row, column);
      if (end - column > 1 && EraseBlankRun(cells, row, column, end, out)) {
        column = end - 1;  // the cursor stays at the run's start
        continue;
      }
    }
    PutCell(cells, row, column, out);
  }
}

void TerminalWriter::PutCell(const ScreenCells& cells, int row, int column, std::string& out) {
  const std::size_t at = CellOffset(row, column);
  AppendAttributeChange(out, attribute_, cells[at + 1]);
  attribute_ = cells[at + 1];
  AppendGlyph(out, cells[at], charset_);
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
  out += "\x1b[0m\x1b(B\x1b[2J\x1b[?25l";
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

}  // namespace termcodec
