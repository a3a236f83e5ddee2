// The side thread on Windows threads. Windows has no signals to keep off it; it is asked
// to run on another processor than the caller's through its ideal processor.
#include "platform/side_thread.h"

#include <process.h>

#include "platform/windows/error_status.h"
#include "platform/windows/win_api.h"

namespace platform {
namespace {

unsigned __stdcall Trampoline(void* side_thread) {
  static_cast<const SideThread*>(side_thread)->RunForBackend();
  return 0;
}

}  // namespace

Result SideThread::Start(void (*run)(void*), void* argument, Signals /*no signals here*/) {
  if (started_) return windows::ResultOfWindowsError(ERROR_BUSY);
  run_ = run;
  argument_ = argument;
  // _beginthreadex, not CreateThread: the thread uses the C run-time.
  const std::uintptr_t thread =
      _beginthreadex(nullptr, 0, Trampoline, this, CREATE_SUSPENDED, nullptr);
  if (thread == 0) return windows::LastWindowsError();
  const auto handle = reinterpret_cast<HANDLE>(thread);
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  if (info.dwNumberOfProcessors > 1) {
    const DWORD here = GetCurrentProcessorNumber();
    // Only a hint: the thread runs wherever the system puts it when it is refused.
    (void)SetThreadIdealProcessor(handle, (here + 1) % info.dwNumberOfProcessors);
  }
  ResumeThread(handle);
  handle_ = thread;
  started_ = true;
  return {};
}

void SideThread::Join() {
  if (!started_) return;
  const auto handle = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  started_ = false;
}

}  // namespace platform
