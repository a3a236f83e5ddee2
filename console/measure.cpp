// Measuring multi-line texts and the centred window that holds a message.
#include <algorithm>

#include "console/console.h"
#include "platform/screen.h"

namespace console {

// An empty text counts as one line, and a trailing newline adds another.
int CountLines(std::string_view text) {
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

int LongestLine(std::string_view text) {
  int longest = 0;
  int current = 0;
  for (const char c : text) {
    if (c == '\n') {
      current = 0;
    } else {
      // Updating the maximum at each character means the last line needs no newline to count.
      longest = std::max(longest, ++current);
    }
  }
  return longest;
}

MessageMeasure MeasureMessage(std::string_view title, std::string_view text) {
  MessageMeasure m;
  m.lines = std::clamp(CountLines(text), 0, 23);
  m.width = std::max(LongestLine(text), LongestLine(title));
  using termcodec::kScreenColumns;
  // With 80 columns, width 20 gives left 27 and right 53; width 80 would give -3 and 83, clamped
  // to 0 and 79.
  m.left = std::clamp((kScreenColumns - m.width) / 2 - 3, 0, kScreenColumns);
  m.right = std::clamp((kScreenColumns + m.width) / 2 + 3, 0, kScreenColumns - 1);
  return m;
}

// A length of 82 or more gives a negative column.
int CenteredColumn(int length) { return (termcodec::kScreenColumns - length) / 2; }

}  // namespace console
