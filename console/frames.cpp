// Frames, separator rules and lines in the box-drawing characters of code page 437.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/text_format.h"
#include "platform/screen.h"

namespace console {
namespace {

// The field order matters, because the two constants below are filled by position.
struct FrameGlyphs {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr FrameGlyphs kSingleFrame{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr FrameGlyphs kDoubleFrame{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

struct RuleGlyphs {
  char left, line, right;
};
// Indexed by [frame is double][rule is double].
constexpr RuleGlyphs kRules[2][2] = {
    {{'\xC3', '\xC4', '\xB4'}, {'\xC6', '\xCD', '\xB5'}},
    {{'\xC7', '\xC4', '\xB6'}, {'\xCC', '\xCD', '\xB9'}},
};

// The view covers exactly one byte, the parameter itself, so no terminator is needed and the view
// is valid only during this call.
void PutGlyph(int row, int column, char glyph) {
  internal::WriteAt(row, column, std::string_view(&glyph, 1));
}

// A count of zero or less gives an empty string; cast unchecked, a negative one would become a
// huge size.
std::string Repeated(char glyph, int count) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), glyph) : std::string();
}

}  // namespace

void DrawBox(int style, int top, int left, int height, int width) {
  using termcodec::kScreenColumns;
  using termcodec::kScreenRows;
  // Each origin is clamped before its extent, which is cut to what remains: on 25 rows, top 20
  // with height 10 becomes height 6, so the bottom row is 25.
  top = std::clamp(top, 0, kScreenRows);
  height = height < 0 ? 0 : std::min(height, kScreenRows + 1 - top);
  left = std::clamp(left, 0, kScreenColumns);
  width = width < 0 ? 0 : std::min(width, kScreenColumns + 1 - left);
  const FrameGlyphs& g = style == 2 ? kDoubleFrame : kSingleFrame;
  const std::string line = Repeated(g.horizontal, width - 2);
  const int bottom = top + height - 1;
  const int right = left + width - 1;

  PutGlyph(top, left, g.top_left);
  internal::WriteAt(top, left + 1, line);
  PutGlyph(top, right, g.top_right);
  PutGlyph(bottom, left, g.bottom_left);
  internal::WriteAt(bottom, left + 1, line);
  PutGlyph(bottom, right, g.bottom_right);
  // The sides stop one row short of each corner, so a box of height 2 has none.
  for (int row = top + 1; row <= top + height - 2; ++row) PutGlyph(row, right, g.vertical);
  for (int row = top + 1; row <= top + height - 2; ++row) PutGlyph(row, left, g.vertical);
}

void DrawRule(int frame_style, int rule_style, int row, int column, int width) {
  // Any style other than 2 counts as single. A single rule in a double frame takes kRules[1][0],
  // whose end glyphs join the frame's sides. Unlike DrawBox, nothing is clamped here.
  const RuleGlyphs& g = kRules[frame_style == 2][rule_style == 2];
  PutGlyph(row, column, g.left);
  internal::WriteAt(row, column + 1, Repeated(g.line, width - 2));
  PutGlyph(row, column + width - 1, g.right);
}

void DrawLine(int style, int row, int column, int length) {
  internal::WriteAt(row, column, Repeated(style == 2 ? '\xCD' : '\xC4', length));
}

}  // namespace console
