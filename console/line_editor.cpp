// The single-line input field: typing appends at the end, Backspace and Left delete the
// last character, Home clears the text; the keys that end the editing are returned.
#include <cstring>

#include "console/console.h"
#include "platform/screen.h"
#include "termcodec/keys.h"

namespace console {
namespace {

void Refuse() {
  Bell();
  DiscardTypeAhead();
}

bool EndsEditing(std::uint8_t scan) {
  namespace sc = termcodec::scan;
  return scan == sc::kF3 || scan == sc::kEsc || scan == sc::kEnter || scan == sc::kPgUp ||
         scan == sc::kPgDn;
}

}  // namespace

int EditLine(int row, int column, char* buffer, int max_length) {
  int length = static_cast<int>(std::strlen(buffer));
  DiscardTypeAhead();
  termcodec::TextScreen& screen = platform::Screen();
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

    PushCursor(termcodec::kCursorUnderline);
    const int key = platform::ReadKeyCode();
    PopCursor();
    if (key == termcodec::kKeyFailed) continue;

    const std::uint8_t scan = termcodec::ScanOf(key);
    const std::uint8_t character = termcodec::CharOf(key);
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
      case termcodec::scan::kBackspace:
      case termcodec::scan::kLeft:
        if (length > 0) {
          buffer[--length] = '\0';
        } else {
          Refuse();
        }
        break;
      case termcodec::scan::kHome:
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
