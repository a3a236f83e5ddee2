// Vertical menus and button bars: the items drawn with one highlighted, moved by the
// selection keys until ENTER, Esc or F3.

#include "console/console.h"
#include "console/text_format.h"
#include "platform/screen.h"

namespace console {
namespace {

constexpr int kMaxHotkeys = 11;

// One hotkey per item: its last upper-case letter, or its first character without one.
struct HotkeyList {
  char keys[kMaxHotkeys + 1] = {};
};

HotkeyList BuildHotkeys(const char* const* items, int count) {
  HotkeyList list;
  for (int i = 0; i < count && i < kMaxHotkeys; ++i) {
    const char* item = items[i] ? items[i] : "";
    char hotkey = item[0];
    for (const char* c = item; *c != '\0'; ++c) {
      if (*c >= 'A' && *c <= 'Z') hotkey = *c;
    }
    list.keys[i] = hotkey;
    if (hotkey == '\0') break;  // an empty item ends the list: no later item has a hotkey
  }
  return list;
}

struct Colors {
  int text, background;
};

Colors CurrentColors() { return {platform::Screen().TextColor(), platform::Screen().Background()}; }

// Writes one item, highlighted with text and background swapped.
template <typename Place>
void DrawItems(const char* const* items, int count, int selection, Colors normal, Place place) {
  for (int i = 0; i < count; ++i) {
    if (i == selection) SetColors(normal.background, normal.text);
    place(i, std::string_view(items[i] ? items[i] : ""));
    if (i == selection) SetColors(normal.text, normal.background);
  }
}

}  // namespace

int MenuSelect(int first_row, int& selection, const char* const* items, int count) {
  if (count <= 0) return 0;  // nothing to choose from
  const Colors normal = CurrentColors();
  DiscardTypeAhead();
  const HotkeyList hotkeys = BuildHotkeys(items, count);
  int r = 0;
  do {
    DrawItems(items, count, selection, normal, [first_row](int i, std::string_view item) {
      internal::WriteCentered(first_row + i, item);
    });
    r = SelectionKey(selection, count, hotkeys.keys);
  } while (r == 0);
  return r == 1 ? 1 : 0;
}

int ButtonBar(int row, int left, int right, int& selection, const char* const* labels, int count) {
  if (count <= 0) return 0;  // nothing to choose from
  const Colors normal = CurrentColors();
  const int spacing = (right - left) / (count + 1);
  DiscardTypeAhead();
  const HotkeyList hotkeys = BuildHotkeys(labels, count);
  int r = 0;
  do {
    DrawItems(labels, count, selection, normal, [=](int i, std::string_view label) {
      const int center = left + (i + 1) * spacing;
      internal::WriteAt(row, center - static_cast<int>(label.size()) / 2, label);
    });
    r = SelectionKey(selection, count, hotkeys.keys);
  } while (r == 0);
  return r == 1 ? 1 : 0;
}

}  // namespace console
