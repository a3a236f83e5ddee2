// Key waits, the selection keys shared by menus and button bars, type-ahead and the bell.
#include "termcodec/keys.h"
#include "console/console.h"
#include "console/key_lists.h"
#include "platform/screen.h"

namespace console {
namespace {

using termcodec::scan::kFailed;

// The keys a selection reacts to, in the order they are looked up.
namespace sc = termcodec::scan;
constexpr auto kSelectionKeys =
    ScanCodes(sc::kPgUp, sc::kHome, sc::kPgDn, sc::kEnd, sc::kLeft, sc::kUp, sc::kRight, sc::kDown,
              sc::kSpace, sc::kTab, sc::kEnter, sc::kEsc, sc::kF3, kFailed);

}  // namespace

int WaitKey(const char* scan_codes) {
  for (;;) {
    const std::uint8_t scan = termcodec::ScanOf(platform::ReadKeyCode());
    if (internal::InList(scan_codes, scan)) return scan;
  }
}

int WaitChar(const char* characters) {
  for (;;) {
    const int key = platform::ReadKeyCode();
    if (key == termcodec::kKeyFailed) return 0;
    const std::uint8_t character = termcodec::CharOf(key);
    if (internal::InList(characters, character)) return character;
  }
}

int ReadListedKey(int& scan, int& character, const char* scan_codes, const char* hotkeys) {
  for (;;) {
    const int key = platform::ReadKeyCode();
    const bool failed = key == termcodec::kKeyFailed;
    if (failed) {
      scan = kFailed;  // the character keeps its previous value
    } else {
      scan = termcodec::ScanOf(key);
      character = termcodec::CharOf(key);
    }
    // The result tells of the read that stopped the loop: a failed read passed over
    // earlier (its 0xFF not listed) does not turn a good key after it into a failure.
    if (internal::InList(scan_codes, static_cast<std::uint8_t>(scan))) return failed ? 0 : 1;
    // A hotkey is typed as the lower-case form of its upper-case letter; a failed read
    // carries no character of its own, so it never counts as one.
    if (!failed && hotkeys != nullptr) {
      for (const char* h = hotkeys; *h != '\0'; ++h) {
        if (character - static_cast<std::uint8_t>(*h) == 0x20) return 1;
      }
    }
  }
}

int SelectionKey(int& selection, int count, const char* hotkeys) {
  int scan = 0;
  int character = 0;
  if (ReadListedKey(scan, character, kSelectionKeys.data(), hotkeys) == 0) return -1;
  switch (scan) {
    case sc::kPgDn:
    case sc::kEnd:
      selection = count - 1;
      return 0;
    case sc::kPgUp:
    case sc::kHome:
      selection = 0;
      return 0;
    case sc::kUp:
    case sc::kLeft:
      selection = selection > 0 ? selection - 1 : count - 1;
      return 0;
    case sc::kDown:
    case sc::kRight:
    case sc::kSpace:
    case sc::kTab:
      selection = selection < count - 1 ? selection + 1 : 0;
      return 0;
    case sc::kEnter:
      return 1;
    case sc::kEsc:
    case sc::kF3:
      return -1;
    default:
      break;
  }
  for (int i = 0; hotkeys != nullptr && hotkeys[i] != '\0'; ++i) {
    if (static_cast<std::uint8_t>(hotkeys[i]) + 0x20 == character) {
      selection = i;
      break;
    }
  }
  return 0;
}

void DiscardTypeAhead() {
  while (platform::Device().KeyWaiting()) platform::ReadKeyCode();
}

void Bell() { platform::StandardOutput("\x07"); }

}  // namespace console
