// A console device in memory for tests: the screen is only the image, keys come from a
// script, the bell and the presents are counted.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

class HeadlessDevice : public ConsoleDevice {
 public:
  // Installs itself as the process-wide device and resets the screen to its start state;
  // the destructor puts the memory device back.
  HeadlessDevice();
  ~HeadlessDevice() override;
  HeadlessDevice(const HeadlessDevice&) = delete;
  HeadlessDevice& operator=(const HeadlessDevice&) = delete;

  // Scripted keys, read in order. Once the script is used up, a read aborts the process
  // with a message: a test must script every key the code under test waits for.
  void PushKey(int key_code);
  void PushKeys(std::initializer_list<int> key_codes);
  void Type(std::string_view text);  // printable characters, with their scan codes
  std::size_t KeysLeft() const { return keys_.size(); }

  // Keys pressed ahead of time: KeyWaiting() reports them and they are read before the
  // scripted keys, so a discard of type-ahead drops them.
  void PushTypeAhead(int key_code);
  std::size_t TypeAheadLeft() const { return type_ahead_.size(); }

  int Bells() const { return bells_; }
  int Presents() const { return presents_; }
  int Suspends() const { return suspends_; }

  // The text of a screen row (1-based), cells from column `from` to `to` as characters.
  std::string RowText(int row, int from = 1, int to = termcodec::kScreenColumns) const;

  void Present(const termcodec::TextScreen& screen) override;
  int ReadKey(const termcodec::TextScreen& screen) override;
  bool KeyWaiting() override { return !type_ahead_.empty(); }  // scripted keys never wait
  void Bell() override { ++bells_; }
  void Suspend(const termcodec::TextScreen& screen) override;
  void Resume() override {}
  void Shutdown() override {}

 private:
  std::deque<int> keys_;
  std::deque<int> type_ahead_;
  int bells_ = 0;
  int presents_ = 0;
  int suspends_ = 0;
};

}  // namespace platform
