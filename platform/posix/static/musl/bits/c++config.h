// GCC's C++ headers are configured for glibc; the payload stub compiles them against
// musl's headers (cmake/x86_64-linux-musl.cmake puts this folder first). This wrapper
// adds the few definitions that configuration takes from glibc and musl lacks.
#ifndef DERVANTO_MUSL_CXX_CONFIG_H
#define DERVANTO_MUSL_CXX_CONFIG_H

// musl has no glibc version macro; the C++ headers' os_defines.h tests it. musl gives what
// glibc 2.34 gives those tests: pthread_self() and every pthread function in the C library
// itself, no obsolete isinf and isnan declarations.
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) ((major) < 2 || ((major) == 2 && (minor) <= 34))
#endif

#include_next <bits/c++config.h>

// The thread functions are strong references: with weak ones a static program that pulls
// no pthread object in would find them missing and make std::mutex lock nothing. The test
// build checks that this stays so (the stub's runtime check).
#undef _GLIBCXX_GTHREAD_USE_WEAK
#define _GLIBCXX_GTHREAD_USE_WEAK 0

// musl 1.2 has no pthread_cond_clockwait, pthread_mutex_clocklock or the rwlock clock
// locks: the headers then wait on the system clock with the timed forms instead.
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK

// The locale and character class names the headers' declarations are written with: musl
// calls the locale type locale_t alone and has no character class bits (the values are
// glibc's; the stub uses no C++ locale, so only the declarations need them).
typedef struct __locale_struct* __locale_t;
#define DERVANTO_CTYPE_BIT(bit) ((bit) < 8 ? ((1 << (bit)) << 8) : ((1 << (bit)) >> 8))
#define _ISupper DERVANTO_CTYPE_BIT(0)
#define _ISlower DERVANTO_CTYPE_BIT(1)
#define _ISalpha DERVANTO_CTYPE_BIT(2)
#define _ISdigit DERVANTO_CTYPE_BIT(3)
#define _ISxdigit DERVANTO_CTYPE_BIT(4)
#define _ISspace DERVANTO_CTYPE_BIT(5)
#define _ISprint DERVANTO_CTYPE_BIT(6)
#define _ISgraph DERVANTO_CTYPE_BIT(7)
#define _ISblank DERVANTO_CTYPE_BIT(8)
#define _IScntrl DERVANTO_CTYPE_BIT(9)
#define _ISpunct DERVANTO_CTYPE_BIT(10)
#define _ISalnum DERVANTO_CTYPE_BIT(11)

#endif
