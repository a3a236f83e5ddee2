# Cross build for Linux on 64-bit ARM with Debian's cross compiler and its arm64
# libraries (scripts/install-deps.sh --arm64):
#   cmake -S . -B build/aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
# The programs it builds run under qemu-aarch64 on an x86-64 machine, which the tests use
# as the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} /usr/lib/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
# Header-only packages (nlohmann-json, toml++) are architecture-independent, under /usr.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
# pkg-config looks only at the arm64 libraries' files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triplet}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# No -L /usr/${triplet}: that takes the cross compiler's dynamic loader while the
# libraries, found through /etc/ld.so.cache, are the arm64 packages' (libc6:arm64, pulled
# in by the arm64 libraries), a loader and a C library of two builds, under which a forked
# child spins before it ever reaches exec. The arm64 packages bring their own loader in
# /lib, where the test programs name it, so the emulator needs no prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
