// The process-wide screen, the device that shows it, standard output and the process exit.
#include <cstdio>
#include <cstdlib>

#include "platform/screen.h"
#include "platform/shared/standard_output.h"

namespace platform {
namespace {

// Used until a real device is installed: nothing is shown and no key ever comes.
class MemoryDevice final : public ConsoleDevice {
 public:
  void Present(const termcodec::TextScreen&) override {}
  int ReadKey(const termcodec::TextScreen&) override { return kNoKey; }
  bool KeyWaiting() override { return false; }
  void Bell() override {}
  void Suspend(const termcodec::TextScreen&) override {}
  void Resume() override {}
  void Shutdown() override {}

 private:
  static constexpr int kNoKey = -1;
};

MemoryDevice& DefaultDevice() {
  static MemoryDevice device;
  return device;
}

ConsoleDevice* installed_device = nullptr;

}  // namespace

termcodec::TextScreen& Screen() {
  static termcodec::TextScreen screen;
  return screen;
}

ConsoleDevice& Device() { return installed_device ? *installed_device : DefaultDevice(); }

void InstallDevice(ConsoleDevice* device) { installed_device = device; }

bool ConsoleActive() { return installed_device != nullptr; }

void StandardOutput(std::string_view text) {
  if (!ConsoleActive()) {
    WriteStandardOutputBytes(text);
    return;
  }
  // On the console, standard output goes onto the screen at the cursor as the PC's did;
  // the BEL character sounds the bell instead of showing a glyph.
  termcodec::TextScreen& screen = Screen();
  while (!text.empty()) {
    const std::size_t bell = text.find('\x07');
    screen.Teletype(text.substr(0, bell));
    if (bell == std::string_view::npos) break;
    Device().Bell();
    text.remove_prefix(bell + 1);
  }
  Device().Present(screen);
}

void ExitProcess(int status) {
  Device().Shutdown();
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace platform
