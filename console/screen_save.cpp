// The stack of whole-screen copies that modal dialogs and progress screens draw over.
#include <array>
#include <cstdio>
#include <memory>
#include <new>

#include "console/console.h"
#include "platform/screen.h"

namespace console {
namespace {

std::array<std::unique_ptr<termcodec::ScreenCells>, kScreenSaves> saved_screens;
int save_depth = 0;

// The largest block that can still be had, probed downwards from the size of one copy
// (which just failed); the figure the out-of-memory report gives.
unsigned long LargestBlockLeft() {
  for (std::size_t size = termcodec::kScreenBytes; size > 0; size /= 2) {
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size]);
    if (block) return static_cast<unsigned long>(size);
  }
  return 0;
}

[[noreturn]] void OutOfMemoryForCopy() {
  char report[64];
  // The process stack is not a limited resource to report here: its figure stays 0.
  std::snprintf(report, sizeof report, "mem=%lu, stack=%lu.", LargestBlockLeft(), 0UL);
  platform::StandardOutput(report);
  platform::ReadKeyCode();
  platform::Screen().Output("ScreenSave");
  platform::FlushScreen();
  platform::ExitProcess(1);
}

}  // namespace

void SaveScreen() {
  if (save_depth == kScreenSaves) {
    ConsoleCheckFailed("Screen stack overflow.", __LINE__);
    return;
  }
  std::unique_ptr<termcodec::ScreenCells> copy(new (std::nothrow) termcodec::ScreenCells);
  if (!copy) OutOfMemoryForCopy();
  *copy = platform::Screen().Cells();
  saved_screens[save_depth++] = std::move(copy);
}

void RestoreScreen() {
  if (save_depth == 0) {
    ConsoleCheckFailed("Screen stack underflow.", __LINE__);
    return;
  }
  std::unique_ptr<termcodec::ScreenCells> copy = std::move(saved_screens[--save_depth]);
  platform::Screen().SetCells(*copy);
}

int ScreenSaveDepth() { return save_depth; }

}  // namespace console
