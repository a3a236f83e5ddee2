// Bytes sent to the terminal: the showcase's first screen drawn in full, against one move
// of its menu highlight, both through the terminal backend's diff writer in the same run.
// The move must cost under 5% of the full draw. Exit status 1 when it does not.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/terminal_writer.h"
#include "tools/showcase/showcase_screen.h"

namespace {

// Presents through the real writer and counts its bytes; keys come from a script.
class CountingDevice final : public platform::ConsoleDevice {
 public:
  explicit CountingDevice(std::deque<int> keys) : keys_(std::move(keys)) {}

  void Present(const platform::TextScreen& screen) override {
    std::string out;
    writer_.Update(screen.Cells(),
                   {screen.ScreenRow(), screen.ScreenColumn(), screen.CursorVisible()}, out);
    if (reads_.empty()) reads_.push_back(0);
    reads_.back() += out.size();
  }
  int ReadKey(const platform::TextScreen& screen) override {
    Present(screen);
    reads_.push_back(0);  // what follows is presented for the next key read
    if (keys_.empty()) return platform::kKeyEsc;
    const int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool KeyWaiting() override { return false; }
  void Bell() override {}
  void Suspend(const platform::TextScreen&) override {}
  void Resume() override {}
  void Shutdown() override {}

  // Bytes sent up to and including each key read's present.
  const std::vector<std::size_t>& BytesPerRead() const { return reads_; }

 private:
  platform::TerminalWriter writer_;
  std::deque<int> keys_;
  std::vector<std::size_t> reads_;
};

}  // namespace

int main() {
  CountingDevice device({platform::kKeyDown, platform::kKeyEsc});
  platform::InstallDevice(&device);
  console::SetCursorShape(platform::kCursorHidden);
  showcase::DrawMainScreen();
  int selection = 0;
  console::MenuSelect(showcase::kMenuRow, selection, showcase::kMenuItems, showcase::kMenuCount);
  platform::InstallDevice(nullptr);

  // Up to the first key read: the screen drawn in full; up to the second: the highlight's
  // move after Down.
  const std::vector<std::size_t>& reads = device.BytesPerRead();
  if (reads.size() < 2 || reads[0] == 0) {
    std::fprintf(stderr, "terminal_bytes_bench: the menu did not wait for two keys\n");
    return 1;
  }
  const std::size_t full = reads[0];
  const std::size_t move = reads[1];
  const double ratio = static_cast<double>(move) / static_cast<double>(full);
  std::printf("full screen draw: %zu bytes\n", full);
  std::printf("menu highlight move: %zu bytes\n", move);
  std::printf("ratio move / full draw: %.4f (%.2f%%, limit 5%%)\n", ratio, ratio * 100.0);
  return ratio < 0.05 ? 0 : 1;
}
