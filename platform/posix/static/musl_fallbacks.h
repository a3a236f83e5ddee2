// Declarations that glibc's headers give the backend and musl 1.2's lack, for the payload
// stub's musl build (cmake/x86_64-linux-musl.cmake includes this first in every C++ file;
// musl_fallbacks.cpp defines the functions).
#ifndef DERVANTO_MUSL_FALLBACKS_H
#define DERVANTO_MUSL_FALLBACKS_H
// Declarations in the C library's own style (statx the function beside struct statx), so
// warned about as the C library's headers are not.
#pragma GCC system_header

// struct statx and its STATX_ masks: the kernel's own header (musl 1.2.5 has statx, 1.2.3
// neither the function nor the structure).
#include <linux/stat.h>

// musl 1.2 has no locale data: every locale name but C and POSIX loads, with UTF-8 as its
// character set, so the loaded locale says nothing of the terminal's (the backend reads
// the locale's name instead, as it does for a locale the system lacks).
#define DERVANTO_LOCALES_WITHOUT_DATA 1

#ifdef __cplusplus
extern "C" {
#endif

// glibc 2.28: statx(2).
int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out);
// glibc 2.32: a signal's abbreviated name ("TERM"), null for a number that is none.
const char* sigabbrev_np(int signal_number);
// glibc 2.36: 32 random bits from the kernel (libstdc++.a's std::random_device, built on
// glibc, takes its numbers from it).
unsigned int arc4random(void);

#ifdef __cplusplus
}

// musl declares ioctl with the POSIX int request, glibc with the kernel's unsigned long;
// Linux's request numbers with the direction bit set do not fit an int, which warns. The
// kernel reads 32 bits of the request either way, so this passes the same number.
#include <sys/ioctl.h>

#include <type_traits>
template <typename Request, typename Argument,
          typename = std::enable_if_t<std::is_same_v<Request, unsigned long>>>
inline int ioctl(int fd, Request request, Argument* argument) {
  int (*const c_ioctl)(int, int, ...) = ioctl;
  return c_ioctl(fd, static_cast<int>(request), argument);
}
#endif

#endif
