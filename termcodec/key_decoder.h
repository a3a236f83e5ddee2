// Terminal input bytes -> KeyCode (scan code << 8 | character), as the PC keyboard
// service would have delivered the same key. Pure and table-driven: the terminal backend
// keeps the bytes read so far and calls DecodeKey on them.
//
// Covered: the escape sequences of xterm (CSI and SS3 forms), vt100 application mode,
// rxvt, the Linux console, PuTTY and tmux for Home, End, Insert, Delete, PgUp, PgDn, the
// arrows and F1 to F12, also with Shift, Ctrl and Alt held: xterm's modifier parameter
// (CSI 1;2R, CSI 13;5~), rxvt's $ ^ @ finals and shifted function key numbers, and an ESC
// before a sequence for Alt. Modified keys get the scan codes of the PC's enhanced
// keyboard (Shift+F1 0x54, Ctrl+Left 0x73, Alt+Up 0x98, ...), character 0, so that
// only the plain key counts as that key (Shift+F3 is not F3); Enter (CR or LF), Backspace (DEL
// or BS), Tab, back-tab, Esc alone (once no more bytes follow it), printable ASCII with
// its US-layout scan code, Ctrl+letters as the PC gives them (the letter's scan code and
// the control character). Ctrl+C is the failed read (-1).
//
// Characters beyond ASCII (UTF-8) come as scan code 0 with their code page 437 byte as
// the character, or character 0 when code page 437 has no such glyph: the program sees a
// key it does not use (the line editor sounds the bell) rather than nothing.
// Unknown escape sequences, stray bytes and malformed UTF-8 are dropped whole.
#pragma once

#include <cstddef>
#include <string_view>

namespace termcodec {

enum class DecodeStatus {
  kKey,       // `key` holds the key; `length` bytes were used
  kDropped,   // `length` bytes form nothing the program knows: drop them
  kNeedMore,  // the bytes so far may be the start of a longer sequence
};

struct DecodedKey {
  DecodeStatus status = DecodeStatus::kNeedMore;
  int key = 0;
  std::size_t length = 0;
};

// Decodes the first key in `bytes` (not empty). With `complete` set, no more bytes are
// coming for now (the short wait after an ESC has passed): a lone ESC is then the Esc
// key and an unfinished sequence is dropped; kNeedMore is returned only without it.
DecodedKey DecodeKey(std::string_view bytes, bool complete);

// How long to wait for the rest of a sequence after its first bytes.
inline constexpr int kEscapeTimeoutMs = 50;

}  // namespace termcodec
