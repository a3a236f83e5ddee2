// Screen pictures for tests that look at what the code under test showed.
#include "tests/support/recording_device.h"

namespace testsupport {

ScreenShot ScreenShot::Of(const termcodec::TextScreen& screen) {
  return ScreenShot{screen.Cells(), screen.CursorShape(), screen.ScreenRow(),
                    screen.ScreenColumn()};
}

// Both ends are included, so `from` equal to `to` gives one character and a smaller `to` gives an
// empty string.
std::string ScreenShot::Row(int r, int from, int to) const {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(Char(r, c)));
  return text;
}

std::string ScreenShot::Text() const {
  std::string text;
  for (int r = 1; r <= termcodec::kScreenRows; ++r) text += Row(r) + "\n";
  return text;
}

// Searches row by row, so a text that continues on the next row is not found. Columns count from 1
// while find counts from 0, hence the + 1: a match at index 0 is column 1.
int ScreenShot::AttributeOf(std::string_view text) const {
  for (int r = 1; r <= termcodec::kScreenRows; ++r) {
    const std::size_t at = Row(r).find(text);
    if (at != std::string::npos) return Attr(r, static_cast<int>(at) + 1);
  }
  return -1;
}

void RecordingDevice::Present(const termcodec::TextScreen& screen) {
  HeadlessDevice::Present(screen);
  presented.push_back(ScreenShot::Of(screen));
}

// The picture is taken before the key is read, so it shows what was on screen when input was asked
// for. The hook runs before the key is returned and gets the number of reads so far, 1 for the
// first, whereas AtRead counts from 0.
int RecordingDevice::ReadKey(const termcodec::TextScreen& screen) {
  key_reads.push_back(ScreenShot::Of(screen));
  const int key = HeadlessDevice::ReadKey(screen);
  if (after_read) after_read(static_cast<int>(key_reads.size()));
  return key;
}

void RecordingDevice::Suspend(const termcodec::TextScreen& screen) {
  HeadlessDevice::Suspend(screen);
  suspended.push_back(ScreenShot::Of(screen));
}

ScreenShot RecordingDevice::AtRead(std::size_t read) const {
  return read < key_reads.size() ? key_reads[read] : ScreenShot{};
}

// The earliest presented picture that holds the text decides, so a later change of its colour is
// not seen here.
int RecordingDevice::AttributeOf(std::string_view text) const {
  for (const ScreenShot& shot : presented) {
    const int attribute = shot.AttributeOf(text);
    if (attribute >= 0) return attribute;
  }
  return -1;
}

}  // namespace testsupport
