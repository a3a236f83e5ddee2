# The payload stub's C library: musl, statically, on x86-64 Linux. C goes through
# musl-gcc; C++ through GCC's own driver with musl's specs, GCC's C++ headers and, first,
# the wrapper of platform/posix/static/musl that fills in what those headers take from
# glibc. The libraries come from the musl prefix that scripts/third-party.sh musl builds
# (DERVANTO_MUSL_PREFIX), and nothing is searched for outside it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER x86_64-linux-gnu-g++)

set(dervanto_musl_specs /usr/lib/x86_64-linux-musl/musl-gcc.specs)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpversion
  OUTPUT_VARIABLE dervanto_gcc_major OUTPUT_STRIP_TRAILING_WHITESPACE)
set(dervanto_cxx_headers /usr/include/c++/${dervanto_gcc_major})
set(CMAKE_CXX_FLAGS_INIT "-specs ${dervanto_musl_specs} \
-isystem ${CMAKE_CURRENT_LIST_DIR}/../platform/posix/static/musl \
-isystem ${dervanto_cxx_headers} -isystem /usr/include/x86_64-linux-gnu/c++/${dervanto_gcc_major} \
-isystem ${dervanto_cxx_headers}/backward -idirafter ${DERVANTO_MUSL_PREFIX}/kernel \
-include ${CMAKE_CURRENT_LIST_DIR}/../platform/posix/static/musl_fallbacks.h")
set(CMAKE_C_FLAGS_INIT "-idirafter ${DERVANTO_MUSL_PREFIX}/kernel")
# The prefix reaches the compiler checks too.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DERVANTO_MUSL_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${DERVANTO_MUSL_PREFIX} /usr/lib/x86_64-linux-musl)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
