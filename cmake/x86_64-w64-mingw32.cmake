# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX threads variant, for
# std::thread) and the libraries of scripts/third-party/windows.sh
# (scripts/install-deps.sh --windows, then bash scripts/third-party.sh windows):
#   cmake -S . -B build/windows --toolchain cmake/x86_64-w64-mingw32.cmake
# The programs it builds run under wine on Linux, which the tests use as the emulator;
# they are linked with the GCC run-time libraries and winpthread inside, so that a .EXE
# starts on Windows with no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_AR ${triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triplet}-gcc-ranlib-posix CACHE FILEPATH "")

# The libraries built from Debian's sources (libdeflate, libarchive, GoogleTest) come
# first, then mingw's own (zlib from libz-mingw-w64-dev).
get_filename_component(dervanto_source_dir ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(DERVANTO_THIRD_PARTY_PREFIX ${dervanto_source_dir}/build/third-party/windows/prefix
  CACHE PATH "Where scripts/third-party.sh windows installs the Windows libraries")
set(CMAKE_FIND_ROOT_PATH ${DERVANTO_THIRD_PARTY_PREFIX} /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The header-only JSON library too, copied into the prefix: its own CMake files would
# put /usr/include, with the Linux C library's headers, on every compile.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: a program must not need a DLL that Windows does not have.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)
# pkg-config looks only at the Windows libraries' files.
set(ENV{PKG_CONFIG_LIBDIR} ${DERVANTO_THIRD_PARTY_PREFIX}/lib/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# wine, headless and quiet, in the build's own prefix (scripts/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${dervanto_source_dir}/scripts/wine-run.sh)
