// The key decoder against what real terminals send for the same keys.
#include "termcodec/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "termcodec/keys.h"

namespace termcodec {
namespace {

constexpr int kF1 = MakeKey(scan::kF1, 0), kF2 = MakeKey(scan::kF2, 0), kF3 = MakeKey(scan::kF3, 0),
              kF4 = MakeKey(scan::kF4, 0), kF5 = MakeKey(scan::kF5, 0), kF6 = MakeKey(scan::kF6, 0),
              kF10 = MakeKey(scan::kF10, 0), kF11 = MakeKey(scan::kF11, 0),
              kF12 = MakeKey(scan::kF12, 0), kIns = MakeKey(scan::kInsert, 0),
              kDel = MakeKey(scan::kDelete, 0);

// Every key in the bytes, as the terminal backend takes them once no more bytes come.
std::vector<int> DecodeAll(std::string_view bytes) {
  std::vector<int> keys;
  while (!bytes.empty()) {
    const DecodedKey decoded = DecodeKey(bytes, true);
    EXPECT_NE(decoded.status, DecodeStatus::kNeedMore);
    EXPECT_GT(decoded.length, 0u);
    if (decoded.length == 0) break;
    if (decoded.status == DecodeStatus::kKey) keys.push_back(decoded.key);
    bytes.remove_prefix(decoded.length);
  }
  return keys;
}

struct Case {
  const char* family;
  std::string bytes;
  int key;
};

TEST(KeyDecoder, TerminalFamiliesGiveThePcKeys) {
  const std::vector<Case> cases = {
      // xterm, normal cursor mode and its CSI forms.
      {"xterm", "\x1b[A", kKeyUp},
      {"xterm", "\x1b[B", kKeyDown},
      {"xterm", "\x1b[C", kKeyRight},
      {"xterm", "\x1b[D", kKeyLeft},
      {"xterm", "\x1b[H", kKeyHome},
      {"xterm", "\x1b[F", kKeyEnd},
      {"xterm", "\x1b[2~", kIns},
      {"xterm", "\x1b[3~", kDel},
      {"xterm", "\x1b[5~", kKeyPgUp},
      {"xterm", "\x1b[6~", kKeyPgDn},
      {"xterm", "\x1bOP", kF1},
      {"xterm", "\x1bOR", kF3},
      {"xterm", "\x1b[15~", kF5},
      {"xterm", "\x1b[17~", kF6},
      {"xterm", "\x1b[21~", kF10},
      {"xterm", "\x1b[23~", kF11},
      {"xterm", "\x1b[24~", kF12},
      {"xterm back-tab", "\x1b[Z", MakeKey(scan::kTab, 0)},
      // vt100 application mode: SS3 cursor keys, PF1-PF4, keypad Enter.
      {"vt100", "\x1bOA", kKeyUp},
      {"vt100", "\x1bOB", kKeyDown},
      {"vt100", "\x1bOC", kKeyRight},
      {"vt100", "\x1bOD", kKeyLeft},
      {"vt100", "\x1bOH", kKeyHome},
      {"vt100", "\x1bOF", kKeyEnd},
      {"vt100", "\x1bOQ", kF2},
      {"vt100", "\x1bOS", kF4},
      {"vt100", "\x1bOM", kKeyEnter},
      {"vt100 keypad", "\x1bOq", KeyForCharacter('1')},
      // rxvt: numbered function keys, Home/End as 7~/8~, Shift and Ctrl finals.
      {"rxvt", "\x1b[11~", kF1},
      {"rxvt", "\x1b[12~", kF2},
      {"rxvt", "\x1b[13~", kF3},
      {"rxvt", "\x1b[14~", kF4},
      {"rxvt", "\x1b[7~", kKeyHome},
      {"rxvt", "\x1b[8~", kKeyEnd},
      // The Linux console: F1-F5 as CSI [ A..E, Home/End as 1~/4~.
      {"linux", "\x1b[[A", kF1},
      {"linux", "\x1b[[B", kF2},
      {"linux", "\x1b[[C", kF3},
      {"linux", "\x1b[[D", kF4},
      {"linux", "\x1b[[E", kF5},
      {"linux", "\x1b[1~", kKeyHome},
      {"linux", "\x1b[4~", kKeyEnd},
      // PuTTY's F1-F4 are the rxvt forms; tmux's Home/End the Linux ones.
      {"putty", "\x1b[11~", kF1},
      {"putty", "\x1b[14~", kF4},
      {"tmux", "\x1b[1~", kKeyHome},
      {"tmux", "\x1b[4~", kKeyEnd},
      // Single bytes.
      {"any", "\r", kKeyEnter},
      {"any", "\n", kKeyEnter},
      {"any", "\x7f", kKeyBackspace},
      {"any", "\x08", kKeyBackspace},
      {"any", "\t", kKeyTab},
      {"any", " ", kKeySpace},
      {"any", "\x03", kKeyFailed},
      {"any", "a", MakeKey(scan::kA, 'a')},
      {"any", "A", MakeKey(scan::kA, 'A')},
      {"any", "x", MakeKey(0x2D, 'x')},
      {"any", "%", MakeKey(0x06, '%')},
      {"ctrl", "\x01", MakeKey(scan::kA, 0x01)},
      // Beyond ASCII: scan code 0 and the code page 437 character, or 0 without one.
      {"utf-8", "\xc3\xa9", MakeKey(0, 0x82)},   // é
      {"utf-8", "\xe2\x82\xac", MakeKey(0, 0)},  // € has no code page 437 glyph
      {"utf-8", "\xf0\x9f\x98\x80", MakeKey(0, 0)},
  };
  for (const Case& c : cases) {
    const DecodedKey decoded = DecodeKey(c.bytes, false);
    EXPECT_EQ(decoded.status, DecodeStatus::kKey)
        << c.family << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.key, c.key) << c.family << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.length, c.bytes.size()) << c.family << " " << testing::PrintToString(c.bytes);
  }
}

// Modified function and cursor keys are the enhanced keyboard's own keys, never the
// plain ones: Shift+F3 must not ask to exit.
TEST(KeyDecoder, ModifiedKeysGetTheEnhancedKeyboardScanCodes) {
  const auto k = [](std::uint8_t scan_code) { return MakeKey(scan_code, 0); };
  const std::vector<Case> cases = {
      // xterm: CSI 1;m P-S for F1-F4, CSI n;m ~ for the others; 2 Shift, 3 Alt, 5 Ctrl.
      {"xterm shift", "\x1b[1;2P", k(0x54)},
      {"xterm shift", "\x1b[1;2R", k(0x56)},
      {"xterm ctrl", "\x1b[1;5R", k(0x60)},
      {"xterm alt", "\x1b[1;3R", k(0x6A)},
      {"xterm ctrl+shift: Ctrl wins", "\x1b[1;6R", k(0x60)},
      {"xterm ctrl+alt: Alt wins", "\x1b[1;7S", k(0x6B)},
      {"xterm meta counts as alt", "\x1b[1;9Q", k(0x69)},
      {"xterm shift", "\x1b[1;2S", k(0x57)},
      {"xterm shift", "\x1b[13;2~", k(0x56)},
      {"xterm shift", "\x1b[15;2~", k(0x58)},
      {"xterm shift", "\x1b[21;2~", k(0x5D)},
      {"xterm ctrl", "\x1b[17;5~", k(0x63)},
      {"xterm ctrl", "\x1b[21;5~", k(0x67)},
      {"xterm alt", "\x1b[15;3~", k(0x6C)},
      {"xterm alt", "\x1b[21;3~", k(0x71)},
      {"xterm F11/F12", "\x1b[23;2~", k(0x87)},
      {"xterm F11/F12", "\x1b[24;2~", k(0x88)},
      {"xterm F11/F12", "\x1b[23;5~", k(0x89)},
      {"xterm F11/F12", "\x1b[24;5~", k(0x8A)},
      {"xterm F11/F12", "\x1b[23;3~", k(0x8B)},
      {"xterm F11/F12", "\x1b[24;3~", k(0x8C)},
      // Cursor and editing keys: Ctrl and Alt have codes of their own, Shift does not.
      {"xterm ctrl", "\x1b[1;5D", k(0x73)},
      {"xterm ctrl", "\x1b[1;5C", k(0x74)},
      {"xterm ctrl", "\x1b[1;5H", k(0x77)},
      {"xterm ctrl", "\x1b[1;5F", k(0x75)},
      {"xterm ctrl", "\x1b[1;5A", k(0x8D)},
      {"xterm ctrl", "\x1b[1;5B", k(0x91)},
      {"xterm ctrl", "\x1b[5;5~", k(0x84)},
      {"xterm ctrl", "\x1b[6;5~", k(0x76)},
      {"xterm ctrl", "\x1b[3;5~", k(0x93)},
      {"xterm alt", "\x1b[1;3A", k(0x98)},
      {"xterm alt", "\x1b[1;3B", k(0xA0)},
      {"xterm alt", "\x1b[1;3D", k(0x9B)},
      {"xterm alt", "\x1b[1;3C", k(0x9D)},
      {"xterm shift", "\x1b[1;2A", kKeyUp},
      {"xterm shift", "\x1b[6;2~", kKeyPgDn},
      {"old xterm", "\x1bO5A", k(0x8D)},
      {"old xterm", "\x1bO2R", k(0x56)},
      // rxvt: $ Shift, ^ Ctrl, @ Ctrl+Shift; its Shift+F1-F10 are 23-34 (23, 24 = F11, F12).
      {"rxvt shift", "\x1b[25~", k(0x56)},
      {"rxvt shift", "\x1b[26~", k(0x57)},
      {"rxvt shift", "\x1b[28~", k(0x58)},
      {"rxvt shift", "\x1b[34~", k(0x5D)},
      {"rxvt shift", "\x1b[23$", k(0x87)},
      {"rxvt shift", "\x1b[24$", k(0x88)},
      {"rxvt shift", "\x1b[5$", kKeyPgUp},
      {"rxvt shift", "\x1b[a", kKeyUp},
      {"rxvt ctrl", "\x1b[13^", k(0x60)},
      {"rxvt ctrl", "\x1b[24^", k(0x8A)},
      {"rxvt ctrl", "\x1b[6^", k(0x76)},
      {"rxvt ctrl", "\x1bOd", k(0x73)},
      {"rxvt ctrl", "\x1bOc", k(0x74)},
      {"rxvt ctrl shift", "\x1b[13@", k(0x60)},
      {"rxvt ctrl shift", "\x1b[25^", k(0x60)},
      {"rxvt ctrl shift", "\x1b[23@", k(0x89)},
      {"rxvt alt", "\x1b\x1b[13~", k(0x6A)},
      {"rxvt alt", "\x1b\x1b[D", k(0x9B)},
      {"alt ss3", "\x1b\x1bOR", k(0x6A)},
      // The Linux console: Shift+F1-F8 are 25-34 too, shifted keys all the same.
      {"linux shift", "\x1b[29~", k(0x59)},
      {"linux shift", "\x1b[31~", k(0x5A)},
  };
  for (const Case& c : cases) {
    const DecodedKey decoded = DecodeKey(c.bytes, false);
    EXPECT_EQ(decoded.status, DecodeStatus::kKey)
        << c.family << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.key, c.key) << c.family << " " << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.length, c.bytes.size()) << c.family << " " << testing::PrintToString(c.bytes);
    EXPECT_NE(ScanOf(decoded.key), scan::kF3) << c.family << " " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, UnfinishedSequencesWaitForMoreBytes) {
  for (const std::string bytes : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\x1b[[",
                                  "\x1b[5", "\xc3", "\xe2\x82", "\x1b\x1b", "\x1b\x1b[1"}) {
    EXPECT_EQ(DecodeKey(bytes, false).status, DecodeStatus::kNeedMore)
        << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, UnfinishedSequencesAreSettledWhenNoMoreBytesCome) {
  // A lone ESC after the timeout is the Esc key; a broken-off sequence is dropped whole.
  EXPECT_EQ(DecodeAll("\x1b"), std::vector<int>{kKeyEsc});
  EXPECT_EQ(DecodeAll("\x1b[1;5"), std::vector<int>{});
  EXPECT_EQ(DecodeAll("\x1bO"), std::vector<int>{});
  EXPECT_EQ(DecodeAll("\xe2\x82"), std::vector<int>{});
}

TEST(KeyDecoder, StreamsSplitIntoKeysAndDropWhatIsUnknown) {
  const struct {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      // Several keys in one read.
      {"\x1b[A\x1b[B\r", {kKeyUp, kKeyDown, kKeyEnter}},
      {"ab", {MakeKey(scan::kA, 'a'), MakeKey(scan::kB, 'b')}},
      // Two Esc presses, and Alt+key: Esc, then the key on its own.
      {"\x1b\x1b", {kKeyEsc, kKeyEsc}},
      {"\x1bn", {kKeyEsc, MakeKey(0x31, 'n')}},
      // Unknown sequences vanish whole, the keys around them stay.
      {"a\x1b[99~b", {MakeKey(scan::kA, 'a'), MakeKey(scan::kB, 'b')}},
      {"\x1b[<0;12;5M\r", {kKeyEnter}},  // a mouse report
      {"\x1b[?1;2c\x1b[D", {kKeyLeft}},  // a device attributes answer
      {"\x1bOX\t", {kKeyTab}},
      {"\x1b[[Z\r", {kKeyEnter}},
      // A sequence broken off by a new one: the new one counts.
      {"\x1b[1\x1b[A", {kKeyUp}},
      // Private parameters and surplus numbers are no key.
      {"\x1b[?5~\x1b[1;2;3R\x1b[1:2R\r", {kKeyEnter}},
      // Bytes that are no key, malformed UTF-8, overlong forms.
      {std::string("\0", 1), {}},
      // Ctrl+\ ] ^ _ with the scan codes of the PC's keys.
      {"\x1c\x1d\x1e\x1f",
       {MakeKey(0x2B, 0x1C), MakeKey(0x1B, 0x1D), MakeKey(0x07, 0x1E), MakeKey(0x0C, 0x1F)}},
      {"\x80\xbf"
       "a",
       {MakeKey(scan::kA, 'a')}},
      {"\xc3(", {MakeKey(0x0A, '(')}},
      {"\xc0\xaf", {}},
      {"\xe0\x80\xaf", {}},
      {"\xed\xa0\x80", {}},  // a UTF-16 surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
}

// Every key in the bytes when they arrive `piece` bytes at a time, each piece decoded as
// far as it goes, the rest settled at the end.
std::vector<int> DecodeInPieces(std::string_view bytes, std::size_t piece) {
  std::vector<int> keys;
  std::string pending;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    pending.append(bytes.substr(at, piece));
    for (DecodedKey d;
         !pending.empty() && (d = DecodeKey(pending, false)).status != DecodeStatus::kNeedMore;) {
      if (d.status == DecodeStatus::kKey) keys.push_back(d.key);
      pending.erase(0, d.length);
    }
  }
  const std::vector<int> rest = DecodeAll(pending);
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}

TEST(KeyDecoder, KeysAreTheSameHoweverTheBytesArrive) {
  const std::string long_garbage = "\x1b[" + std::string(40, '6') + "V6466@x";
  for (const std::string& bytes :
       {std::string("\x1b[1;5C\x1bOP\xc3\xa9\x1b[[A\r"), long_garbage,
        "\x1bO" + std::string(40, '5') + "P", "\x1b[" + std::string(29, '1') + "~a"}) {
    const std::vector<int> whole = DecodeAll(bytes);
    for (std::size_t piece : {1u, 2u, 3u, 7u}) {
      EXPECT_EQ(DecodeInPieces(bytes, piece), whole)
          << testing::PrintToString(bytes) << " in pieces of " << piece;
    }
  }
}

TEST(KeyDecoder, EndlessSequenceIsDroppedInsteadOfWaitedFor) {
  const std::string garbage = "\x1b[" + std::string(100, '1');
  const DecodedKey decoded = DecodeKey(garbage, false);
  EXPECT_EQ(decoded.status, DecodeStatus::kDropped);
  EXPECT_GT(decoded.length, 0u);
}

}  // namespace
}  // namespace termcodec
