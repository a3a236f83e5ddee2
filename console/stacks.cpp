// The colour and cursor-shape stacks: every screen pushes its own and pops them again.
#include <array>
#include <cstdint>

#include "console/console.h"
#include "platform/screen.h"

namespace console {
namespace {

struct ColorPair {
  std::int16_t text;
  std::int16_t background;
};

template <typename Entry>
struct Stack {
  // `depth` counts the entries in use and is also the index of the next free one, so a push writes
  // before raising it and a pop lowers it before reading.
  std::array<Entry, kStackDepth> entries{};
  int depth = 0;
  bool Full() const { return depth == kStackDepth; }
  bool Empty() const { return depth == 0; }
};

Stack<ColorPair> color_stack;
Stack<std::uint16_t> cursor_stack;

}  // namespace

void SetColors(int text, int background) {
  platform::Screen().SetTextColor(text);
  platform::Screen().SetBackground(background);
}

// Saves the colours in force, not the new ones, so that the matching PopColors brings back what
// the screen had before.
void PushColors(int text, int background) {
  if (color_stack.Full()) {
    ConsoleCheckFailed("Color stack overflow.", __LINE__);
    // Nothing is saved and the colours stay, so a pop meant for this push would take the entry of
    // the one before.
    return;
  }
  const termcodec::TextScreen& screen = platform::Screen();
  color_stack.entries[color_stack.depth++] = {static_cast<std::int16_t>(screen.TextColor()),
                                              static_cast<std::int16_t>(screen.Background())};
  SetColors(text, background);
}

void PopColors() {
  if (color_stack.Empty()) {
    ConsoleCheckFailed("Color stack underflow.", __LINE__);
    return;
  }
  const ColorPair pair = color_stack.entries[--color_stack.depth];
  SetColors(pair.text, pair.background);
}

void SetCursorShape(int shape) {
  platform::Screen().SetCursorShape(static_cast<std::uint16_t>(shape));
}

void PushCursor(int shape) {
  if (cursor_stack.Full()) {
    ConsoleCheckFailed("Cursor stack overflow.", __LINE__);
    return;
  }
  // The old shape must be read before SetCursorShape replaces it.
  cursor_stack.entries[cursor_stack.depth++] = platform::Screen().CursorShape();
  SetCursorShape(shape);
}

void PopCursor() {
  if (cursor_stack.Empty()) {
    ConsoleCheckFailed("Cursor stack underflow.", __LINE__);
    return;
  }
  SetCursorShape(cursor_stack.entries[--cursor_stack.depth]);
}

}  // namespace console
