// The single-line input field: typing appends at the end, Backspace and Left delete the
// last character, Home clears the text; the keys that end the editing are returned.
#include <cstring>

#include "console/console.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace console {
namespace {

void Refuse() {
  Bell();
  DiscardTypeAhead();
}

bool EndsEditing(std::uint8_t scan) {
  namespace sc = platform::scan;
  return scan == sc::kF3 || scan == sc::kEsc || scan == sc::kEnter || scan == sc::kPgUp ||
         scan == sc::kPgDn;
}

}  // namespace

int EditLine(int row, int column, char* buffer, int max_length) {
  int length = static_cast<int>(std::strlen(buffer));
  DiscardTypeAhead();
  platform::TextScreen& screen = platform::Screen();
  for (;;) {
    MoveTo(row, column);
    PutSpaces(max_length);
    MoveTo(row, column);
    screen.Output(std::string_view(buffer, static_cast<std::size_t>(std::strlen(buffer))));
    if (length < max_length) {
      screen.Output(" ");
    } else {
      length = max_length;
    }
    MoveBy(0, -1);  // on the first free cell, or on the last character of a full field

    PushCursor(platform::kCursorUnderline);
    const int key = platform::ReadKeyCode();
    PopCursor();
    if (key == platform::kKeyFailed) continue;

    const std::uint8_t scan = platform::ScanOf(key);
    const std::uint8_t character = platform::CharOf(key);
    if (EndsEditing(scan)) return scan;

    if (character >= 0x21 && character <= 0x7E) {
      if (max_length <= 0) {
        Refuse();  // a field without room takes nothing
      } else if (length < max_length) {
        buffer[length++] = static_cast<char>(character);
        buffer[length] = '\0';
      } else {
        buffer[max_length - 1] = static_cast<char>(character);
        buffer[max_length] = '\0';
      }
      continue;
    }
    switch (scan) {
      case platform::scan::kBackspace:
      case platform::scan::kLeft:
        if (length > 0) {
          buffer[--length] = '\0';
        } else {
          Refuse();
        }
        break;
      case platform::scan::kHome:
        if (length > 0) {
          length = 0;
          buffer[0] = '\0';
        } else {
          Refuse();
        }
        break;
      default:
        Refuse();
        break;
    }
  }
}

}  // namespace console
