// The C library functions the backend calls that musl 1.2 does not have (declared in
// musl_fallbacks.h), for the payload stub's musl build.
#include "platform/posix/static/musl_fallbacks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// statx: the system call itself; where the kernel has none (before Linux 4.11, or a
// sandbox that refuses it) fstatat gives the same fields but the birth time, which the
// mask then leaves out, as a file system without birth times does.
int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) {
  const long done = syscall(SYS_statx, dirfd, path, flags, mask, out);
  if (done == 0 || errno != ENOSYS) return static_cast<int>(done);
  struct stat st {};
  if (fstatat(dirfd, path, &st, flags) != 0) return -1;
  *out = {};
  out->stx_mask = STATX_BASIC_STATS;
  out->stx_mode = static_cast<__u16>(st.st_mode);
  out->stx_ino = st.st_ino;
  out->stx_size = static_cast<__u64>(st.st_size);
  out->stx_nlink = static_cast<__u32>(st.st_nlink);
  out->stx_uid = st.st_uid;
  out->stx_gid = st.st_gid;
  out->stx_dev_major = major(st.st_dev);
  out->stx_dev_minor = minor(st.st_dev);
  out->stx_mtime.tv_sec = st.st_mtim.tv_sec;
  out->stx_mtime.tv_nsec = static_cast<__u32>(st.st_mtim.tv_nsec);
  return 0;
}

// sigabbrev_np: the names of Linux's signals, as glibc gives them; none for the real-time
// signals or a number that is no signal.
const char* sigabbrev_np(int signal_number) {
  static_assert(SIGHUP == 1 && SIGSTKFLT == 16 && SIGIO == 29 && SIGSYS == 31, "Linux's numbers");
  static constexpr const char* kNames[] = {
      nullptr, "HUP",  "INT",  "QUIT", "ILL",    "TRAP",   "ABRT",  "BUS",  "FPE",  "KILL", "USR1",
      "SEGV",  "USR2", "PIPE", "ALRM", "TERM",   "STKFLT", "CHLD",  "CONT", "STOP", "TSTP", "TTIN",
      "TTOU",  "URG",  "XCPU", "XFSZ", "VTALRM", "PROF",   "WINCH", "IO",   "PWR",  "SYS"};
  constexpr int kCount = sizeof kNames / sizeof kNames[0];
  return signal_number > 0 && signal_number < kCount ? kNames[signal_number] : nullptr;
}

// arc4random: getrandom(2), interrupted or not; before Linux 3.17 the kernel's urandom
// device. As glibc's, it cannot fail: without either it ends the program.
unsigned int arc4random(void) {
  unsigned int value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == ENOSYS) {
      const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
      const ssize_t r = fd < 0 ? -1 : read(fd, bytes, sizeof value);
      if (fd >= 0) (void)close(fd);
      if (r != static_cast<ssize_t>(sizeof value)) std::abort();
      return value;
    } else if (n < 0 && errno != EINTR) {
      std::abort();
    }
  }
  return value;
}
