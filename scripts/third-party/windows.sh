# The Windows libraries (sourced by scripts/third-party.sh windows): libdeflate,
# libarchive (the tar reader and writer over zlib; no other compressor, no crypto, XML,
# ACL or extended attributes) and GoogleTest, static, cross-built with mingw-w64
# (cmake/x86_64-w64-mingw32.cmake) from Debian's sources at the versions the native build
# links, into build/third-party/windows/prefix, with a copy of the header-only JSON
# library. zlib is mingw's own (libz-mingw-w64-dev).
# Each library is rebuilt only when its source version changed or its files are gone.

windows_prefix=$third_party_root/windows/prefix
windows_work=$third_party_root/windows/build
windows_toolchain=$PWD/cmake/x86_64-w64-mingw32.cmake
# The toolchain file looks for the libraries in this prefix; the recipe may be run with
# another THIRD_PARTY_ROOT.
windows_cmake=(cmake -G "Unix Makefiles" --toolchain "$windows_toolchain"
  -DDERVANTO_THIRD_PARTY_PREFIX="$windows_prefix" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$windows_prefix" -DBUILD_SHARED_LIBS=OFF)

# Configures, builds and installs one CMake project: windows_build NAME SOURCE [OPTION...]
windows_build() {
  local name=$1 source=$2
  shift 2
  rm -rf "${windows_work:?}/$name"
  "${windows_cmake[@]}" -S "$source" -B "$windows_work/$name" "$@" >"$windows_work/$name.log" 2>&1 ||
    windows_failed "$name" configure
  cmake --build "$windows_work/$name" -j "$build_jobs" >>"$windows_work/$name.log" 2>&1 ||
    windows_failed "$name" build
  cmake --install "$windows_work/$name" >>"$windows_work/$name.log" 2>&1 ||
    windows_failed "$name" install
  rm -rf "${windows_work:?}/$name"
}

windows_failed() {
  echo "third-party: the Windows $2 of $1 failed; its log: $windows_work/$1.log" >&2
  tail -n 20 "$windows_work/$1.log" >&2
  exit 1
}

# Whether PACKAGE's build from VERSION is there: its stamp names the version and the file
# it installs, PRODUCT (under the prefix), is still in place.
windows_is_current() {
  local package=$1 version=$2 product=$3
  third_party_is_current windows "$package" "$version" && [ -e "$windows_prefix/$product" ]
}

# One library: windows_library PACKAGE BINARY RECIPE PRODUCT, RECIPE given the unpacked
# tree.
windows_library() {
  local package=$1 binary=$2 recipe=$3 product=$4 version tree
  version=$(third_party_version "$binary")
  if windows_is_current "$package" "$version" "$product"; then
    echo "third-party: windows $package $version is built (reused)"
    return 0
  fi
  tree=$(third_party_fetch "$package" "$version")
  echo "third-party: building windows $package $version"
  mkdir -p "$windows_work"
  "$recipe" "$tree"
  third_party_mark_current windows "$package" "$version"
}

# libdeflate 1.14 builds with its own Makefile (CMake came later), in a copy of the tree:
# it puts its objects beside the sources, which other targets share.
windows_libdeflate() {
  local work=$windows_work/libdeflate
  rm -rf "$work"
  cp -a "$1" "$work"
  make -C "$work" -j "$build_jobs" CC=x86_64-w64-mingw32-gcc-posix \
    AR=x86_64-w64-mingw32-gcc-ar-posix DISABLE_SHARED=1 PREFIX="$windows_prefix" \
    install >"$work.log" 2>&1 || windows_failed libdeflate build
  # Its gzip programs are not wanted; its static library for Windows has the MSVC name,
  # which mingw's linker finds for -ldeflate only as libdeflate.a.
  rm -f "$windows_prefix"/bin/libdeflate-gzip.exe "$windows_prefix"/bin/libdeflate-gunzip.exe
  mv "$windows_prefix/lib/libdeflatestatic.lib" "$windows_prefix/lib/libdeflate.a"
  rm -rf "$work"
}

# libarchive's configure runs small test programs (the emulator is wine); only zlib of
# its optional libraries is wanted (no regular expressions either: they serve the
# pattern matching of bsdtar alone).
windows_libarchive() {
  local off=() option
  for option in OPENSSL MBEDTLS NETTLE LIBB2 LZ4 LZO LZMA ZSTD BZip2 LIBXML2 EXPAT \
    PCREPOSIX PCRE2POSIX LIBGCC CNG ICONV ACL XATTR TAR CPIO CAT TEST WERROR INSTALL_DUMMY; do
    off+=("-DENABLE_$option=OFF")
  done
  windows_build libarchive "$1" "${off[@]}" -DENABLE_ZLIB=ON -DPOSIX_REGEX_LIB=NONE \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
  # The program links the static archive; the import library and DLL would let a link
  # take the DLL instead.
  rm -f "$windows_prefix/lib/libarchive.dll.a" "$windows_prefix/bin/libarchive.dll"
  if [ -e "$windows_prefix/lib/libarchive_static.a" ]; then
    mv "$windows_prefix/lib/libarchive_static.a" "$windows_prefix/lib/libarchive.a"
  fi
}

# Debian's GoogleTest sources (libgtest-dev puts them in /usr/src/googletest) are those
# of the native test build; the source package is fetched where they are missing.
windows_googletest() {
  windows_build googletest "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
}

# A header-only package is used as Debian installs it, but its CMake files point at
# /usr/include, whose C library headers must not reach a Windows compile: the headers and
# the CMake files are copied into the prefix, where the files point at the copy.
windows_headers() {
  local binary=$1 version
  # $2: one of its headers, as the check that the copy is there.
  # An architecture-independent package: no architecture in its name.
  version=$(dpkg-query -W -f='${Version}' "$binary" 2>/dev/null) || true
  if [ -z "$version" ]; then
    echo "third-party: $binary is not installed (scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  if windows_is_current "$binary" "$version" "$2"; then return 0; fi
  dpkg-query -L "$binary" | while read -r file; do
    case $file in
      /usr/include/* | /usr/share/cmake/*) ;;
      *) continue ;;
    esac
    if [ -f "$file" ]; then
      mkdir -p "$windows_prefix/$(dirname "${file#/usr/}")"
      cp "$file" "$windows_prefix/${file#/usr/}"
    fi
  done
  third_party_mark_current windows "$binary" "$version"
}

windows_headers nlohmann-json3-dev include/nlohmann/json.hpp
windows_library libdeflate libdeflate-dev windows_libdeflate lib/libdeflate.a
windows_library libarchive libarchive-dev windows_libarchive lib/libarchive.a
if [ -e /usr/src/googletest/CMakeLists.txt ]; then
  version=$(third_party_version libgtest-dev)
  if windows_is_current googletest "$version" lib/libgtest.a; then
    echo "third-party: windows googletest $version is built (reused)"
  else
    echo "third-party: building windows googletest $version"
    mkdir -p "$windows_work"
    windows_googletest /usr/src/googletest
    third_party_mark_current windows googletest "$version"
  fi
else
  windows_library googletest libgtest-dev windows_googletest lib/libgtest.a
fi
echo "third-party: the Windows libraries are in $windows_prefix"
