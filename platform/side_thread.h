// Starting the stub's second thread: with every signal blocked in it (signals go to the
// main thread, whose system calls they interrupt), and on a processor other than the
// caller's where the process may use another.
#pragma once

#include <pthread.h>

namespace platform {

// Starts `run(argument)` on a new thread; 0, or the error number pthread_create gave.
//
// The caller goes straight on with work of its own (inflating, reading the archive), so
// a thread left on the caller's processor would wait for the scheduler to move it or to
// preempt the caller, several milliseconds on a machine that has idle processors. The
// thread is therefore made to start on another processor; where the set of processors
// cannot be told or holds only the caller's, it starts wherever the system puts it.
int StartSideThread(pthread_t& thread, void* (*run)(void*), void* argument);

}  // namespace platform
