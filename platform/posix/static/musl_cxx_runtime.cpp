// The pieces of the C++ run-time library that the payload stub needs when it is linked
// against musl. GCC's libstdc++.a is built for glibc: its objects for these refer to glibc
// alone (__libc_single_threaded, _dl_find_object) and bring the exception machinery and
// the unwinder with them. The stub throws nothing and is compiled without exceptions, so
// every error path that would throw ends the program as std::terminate does in the glibc
// build (plain_terminate.cpp: abort).
#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>

// Allocation: the C library's heap; failing to get memory ends the program, as the
// uncaught std::bad_alloc does.
namespace {
void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) std::abort();
  return p;
}
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  void* p = nullptr;
  const auto align = static_cast<std::size_t>(alignment);
  if (posix_memalign(&p, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) !=
      0) {
    std::abort();
  }
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// Static-initialisation guards: one lock for all of them, so that a second thread waits
// while the first runs a local static's initialiser. Byte 0 of a guard says done, byte 1
// in progress (the Itanium C++ ABI's layout).
namespace {
pthread_mutex_t guard_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t guard_done = PTHREAD_COND_INITIALIZER;
unsigned char* GuardBytes(long long* guard) { return reinterpret_cast<unsigned char*>(guard); }
}  // namespace

extern "C" {

int __cxa_guard_acquire(long long* guard);
void __cxa_guard_release(long long* guard);
void __cxa_guard_abort(long long* guard);
void __cxa_pure_virtual();
void __cxa_deleted_virtual();

int __cxa_guard_acquire(long long* guard) {
  unsigned char* bytes = GuardBytes(guard);
  if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) return 0;
  (void)pthread_mutex_lock(&guard_lock);
  while (bytes[1] != 0) (void)pthread_cond_wait(&guard_done, &guard_lock);
  const bool run = __atomic_load_n(&bytes[0], __ATOMIC_RELAXED) == 0;
  if (run) bytes[1] = 1;
  (void)pthread_mutex_unlock(&guard_lock);
  return run ? 1 : 0;
}

void __cxa_guard_release(long long* guard) {
  unsigned char* bytes = GuardBytes(guard);
  (void)pthread_mutex_lock(&guard_lock);
  bytes[1] = 0;
  __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
  (void)pthread_cond_broadcast(&guard_done);
  (void)pthread_mutex_unlock(&guard_lock);
}

void __cxa_guard_abort(long long* guard) {
  (void)pthread_mutex_lock(&guard_lock);
  GuardBytes(guard)[1] = 0;
  (void)pthread_cond_broadcast(&guard_done);
  (void)pthread_mutex_unlock(&guard_lock);
}

void __cxa_pure_virtual() { std::abort(); }
void __cxa_deleted_virtual() { std::abort(); }

}  // extern "C"

// The throwing helpers of the library's headers: each would throw into a program that
// catches nothing.
namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_function_call() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_system_error(int) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }

// std::condition_variable over the C library's condition variable (the library's own
// object brings exception handling with it).
condition_variable::condition_variable() noexcept = default;
condition_variable::~condition_variable() noexcept = default;
void condition_variable::wait(unique_lock<mutex>& lock) { _M_cond.wait(*lock.mutex()); }
void condition_variable::notify_one() noexcept { _M_cond.notify_one(); }
void condition_variable::notify_all() noexcept { _M_cond.notify_all(); }
}  // namespace std
