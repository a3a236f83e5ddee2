// The console device of the unit tests: the image stays in memory, keys come from a script.
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstdlib>

#include "termcodec/keys.h"

namespace platform {

HeadlessDevice::HeadlessDevice() {
  Screen() = termcodec::TextScreen();
  InstallDevice(this);
}

HeadlessDevice::~HeadlessDevice() {
  // A device installed later may have replaced this one; taking it out here would undo that
  // installation.
  if (&Device() == this) InstallDevice(nullptr);
}

void HeadlessDevice::PushKey(int key_code) { keys_.push_back(key_code); }

void HeadlessDevice::PushKeys(std::initializer_list<int> key_codes) {
  for (const int key : key_codes) keys_.push_back(key);
}

void HeadlessDevice::Type(std::string_view text) {
  for (const char c : text) keys_.push_back(termcodec::KeyForCharacter(c));
}

void HeadlessDevice::PushTypeAhead(int key_code) { type_ahead_.push_back(key_code); }

// Both ends are included, so columns 3 to 5 give three characters, and `from` beyond `to` gives an
// empty text. Cell bytes go in unconverted, not as UTF-8.
std::string HeadlessDevice::RowText(int row, int from, int to) const {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text.push_back(static_cast<char>(Screen().CharAt(row, column)));
  }
  return text;
}

void HeadlessDevice::Present(const termcodec::TextScreen&) { ++presents_; }

int HeadlessDevice::ReadKey(const termcodec::TextScreen& screen) {
  Present(screen);
  // The queue is picked anew at each read: with x typed ahead and a, b scripted, the reads give x,
  // a, b.
  std::deque<int>& source = type_ahead_.empty() ? keys_ : type_ahead_;
  if (source.empty()) {
    // Ending here keeps a test from hanging; the count includes the present made for this very
    // read.
    std::fprintf(stderr,
                 "HeadlessDevice: the code under test waits for a key, but the test scripted "
                 "no more keys (%d presents so far).\n",
                 presents_);
    std::fflush(stderr);
    std::abort();
  }
  const int key = source.front();
  source.pop_front();
  return key;
}

void HeadlessDevice::Suspend(const termcodec::TextScreen&) { ++suspends_; }

}  // namespace platform
