# The payload stub's libraries built against musl (sourced by scripts/third-party.sh musl):
# zlib, libdeflate and libarchive's tar reader, static, compiled with musl-gcc and the
# stub's section options, from Debian's source packages at the installed packages' versions.
# libarchive goes without its compressors, crypto, XML, ACL, extended attributes and
# iconv: the stub reads plain tar (it inflates the gzip stream itself), sets no locale and
# takes every name as its bytes. Each library's stamp keeps its build until the installed
# version changes. Variables from scripts/third-party/common.sh and scripts/parallel.sh.

if ! command -v musl-gcc >/dev/null; then
  echo "third-party musl: musl-gcc is missing (scripts/install-deps.sh installs musl-tools)" >&2
  exit 1
fi
musl_prefix=$third_party_root/musl/prefix
musl_work=$third_party_root/musl/work
# Sections per function and no unwind tables, so that the stub's link keeps what it calls
# alone. zlib's inflating and libdeflate's CRC-32 are the stub's hot loops: they keep the
# optimisation of Debian's own builds (-O3 and -O2); libarchive's tar reader is built for
# size.
musl_sections="-ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables"
musl_cflags="-Os $musl_sections"
musl_jobs=$build_jobs

musl_build_zlib() {
  local version tree
  version=$(third_party_version zlib1g-dev)
  if third_party_is_current musl zlib "$version"; then return 0; fi
  tree=$(third_party_fetch zlib "$version")
  rm -rf "$musl_work/zlib" && cp -a "$tree" "$musl_work/zlib"
  (cd "$musl_work/zlib" && CC=musl-gcc CFLAGS="-O3 $musl_sections" ./configure --static \
    --prefix="$musl_prefix" >/dev/null && make -s -j "$musl_jobs" libz.a >/dev/null &&
    make -s install >/dev/null)
  third_party_mark_current musl zlib "$version"
}

musl_build_libdeflate() {
  local version tree
  version=$(third_party_version libdeflate-dev)
  if third_party_is_current musl libdeflate "$version"; then return 0; fi
  tree=$(third_party_fetch libdeflate "$version")
  rm -rf "$musl_work/libdeflate" && cp -a "$tree" "$musl_work/libdeflate"
  (cd "$musl_work/libdeflate" && make -s -j "$musl_jobs" CC=musl-gcc CFLAGS="-O2 $musl_sections" \
    DISABLE_SHARED=1 PREFIX="$musl_prefix" libdeflate.a >/dev/null &&
    install -D -m 644 libdeflate.a "$musl_prefix/lib/libdeflate.a" &&
    install -D -m 644 libdeflate.h "$musl_prefix/include/libdeflate.h")
  third_party_mark_current musl libdeflate "$version"
}

# libarchive after zlib, which it links (its warnings are its own: -w); CMake's own search
# would find the system's glibc headers, so zlib is named explicitly.
musl_build_libarchive() {
  local version tree
  version=$(third_party_version libarchive-dev)
  if third_party_is_current musl libarchive "$version"; then return 0; fi
  tree=$(third_party_fetch libarchive "$version")
  rm -rf "$musl_work/libarchive"
  local off=()
  for feature in MBEDTLS NETTLE OPENSSL LIBB2 LZ4 LZO LZMA ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX \
    LIBGCC CNG TAR CPIO CAT XATTR ACL ICONV TEST; do
    off+=("-DENABLE_$feature=OFF")
  done
  cmake -S "$tree" -B "$musl_work/libarchive" -G "Unix Makefiles" \
    -DCMAKE_C_COMPILER=musl-gcc -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_C_FLAGS_MINSIZEREL="$musl_cflags -DNDEBUG -w" -DCMAKE_INSTALL_PREFIX="$musl_prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_FIND_ROOT_PATH="$musl_prefix" \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DENABLE_ZLIB=ON -DPOSIX_REGEX_LIB=NONE \
    -DZLIB_INCLUDE_DIR="$musl_prefix/include" -DZLIB_LIBRARY="$musl_prefix/lib/libz.a" \
    "${off[@]}" >/dev/null
  cmake --build "$musl_work/libarchive" -j "$musl_jobs" --target archive_static >/dev/null
  install -D -m 644 "$musl_work/libarchive/libarchive/libarchive.a" "$musl_prefix/lib/libarchive.a"
  install -m 644 "$tree/libarchive/archive.h" "$tree/libarchive/archive_entry.h" \
    "$musl_prefix/include/"
  third_party_mark_current musl libarchive "$version"
}

# The kernel's own headers (ioctl numbers, struct statx) do not depend on the C library;
# musl's include folder has none, so the stub's build finds them through links here.
musl_kernel_headers() {
  local name
  mkdir -p "$musl_prefix/kernel"
  for name in linux asm-generic; do
    ln -sfn "/usr/include/$name" "$musl_prefix/kernel/$name"
  done
  ln -sfn "/usr/include/x86_64-linux-gnu/asm" "$musl_prefix/kernel/asm"
}

mkdir -p "$musl_work" "$musl_prefix/include" "$musl_prefix/lib"
musl_kernel_headers
musl_build_zlib
musl_build_libdeflate
musl_build_libarchive
