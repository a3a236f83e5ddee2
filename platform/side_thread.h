// The stub's second thread: with every signal blocked in it (signals go to the main
// thread, whose system calls they interrupt) but, when asked, those that its own calls
// raise, and on a processor other than the caller's where the process may use another.
#pragma once

#include <cstdint>

#include "platform/io_status.h"

namespace platform {

// One thread started by Start and waited for by Join, or by the destructor at the latest.
//
// The caller goes straight on with work of its own (inflating, reading the archive), so
// a thread left on the caller's processor would wait for the scheduler to move it or to
// preempt the caller, several milliseconds on a machine that has idle processors. The
// thread is therefore made to start on another processor; where the set of processors
// cannot be told or holds only the caller's, it starts wherever the system puts it.
class SideThread {
 public:
  SideThread() = default;
  ~SideThread() { Join(); }
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;

  // The signals the thread takes: none, or those its own system calls raise (a write to
  // a pipe nobody reads, a write past the file size limit), so that these end its work
  // as they would end the main thread's. Where there are no signals, both are the same.
  enum class Signals { kNone, kOwnCalls };

  // Starts `run(argument)` on the new thread; the reason when no thread could be had.
  // At most one thread at a time: Join the one before.
  Result Start(void (*run)(void*), void* argument, Signals signals = Signals::kNone);
  // Waits for the thread to end; nothing when none runs.
  void Join();
  bool Started() const { return started_; }
  // For the backend's thread function.
  void RunForBackend() const { run_(argument_); }
  int CallerProcessorForBackend() const { return caller_processor_; }

 private:
  // What the thread runs; the object stays where it is until the thread has been joined.
  void (*run_)(void*) = nullptr;
  void* argument_ = nullptr;
  std::uintptr_t handle_ = 0;  // the backend's own handle of the thread
  int caller_processor_ = -1;  // where Start was called, -1 where that cannot be told
  bool started_ = false;
};

}  // namespace platform
