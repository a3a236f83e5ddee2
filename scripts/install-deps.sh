#!/usr/bin/env bash
# Installs what Dervanto needs from Debian's packages: --demo for the four programs alone
# (what scripts/demo.sh builds), --all (the default) for the tests, benchmarks and fuzz
# targets too, --arm64 for the cross build for Linux on 64-bit ARM (scripts/cross-build.sh:
# Debian's cross compiler, the arm64 libraries and qemu to run what it builds), --windows
# for the Windows build (scripts/windows-build.sh: mingw-w64, wine to run what it builds,
# and what scripts/third-party.sh windows needs to build its libraries). Works as
# root or through sudo; safe to run again (apt-get skips what is there).
set -euo pipefail

# The compiler, CMake, and the libraries of the programs (the stub links libarchive, zlib
# and libdeflate statically; the builder compresses with libdeflate). On x86-64 the stub
# is linked against musl (musl-tools, musl-dev), its libraries built from Debian's source
# packages (dpkg-dev unpacks them; scripts/third-party.sh musl).
demo_packages=(
  g++ cmake make pkg-config
  libarchive-dev zlib1g-dev libtomlplusplus-dev libdeflate-dev nlohmann-json3-dev
  musl-tools musl-dev dpkg-dev
)
# The tests (GoogleTest, libvterm for the pseudo-terminal, mtools and dosfstools to check
# diskette images, bsdtar), the benchmarks (the extraction benchmark's minimal extractor
# links libacl statically), the fuzz targets (clang's sanitizers), the layout check
# (clang-format), the package test (dpkg-dev for the package's dependencies, man-db to
# read its manual pages) and the preview's browser test (chromium, with the monospace font
# the pictures name).
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev libacl1-dev
  libvterm-dev mtools dosfstools libarchive-tools
  clang libclang-rt-14-dev clang-format
  dpkg-dev man-db
  chromium fonts-dejavu-core
)

# The cross build: the arm64 libraries the static programs link, GoogleTest and libvterm
# for the unit and tools tests built for arm64, and qemu with its binfmt entries, so that
# the arm64 programs start as any other.
arm64_packages=(
  g++-aarch64-linux-gnu qemu-user qemu-user-binfmt binfmt-support
  libarchive-dev:arm64 zlib1g-dev:arm64 libdeflate-dev:arm64
  libgtest-dev:arm64 libvterm-dev:arm64
)

# The Windows build: mingw-w64's compilers (the POSIX threads variant, for std::thread),
# mingw's zlib, wine (64-bit) to run the programs and their tests, dpkg-dev for the source
# packages the Windows libraries are built from, and the native pieces its end-to-end
# tests use: the pseudo-terminal harness (libvterm, GoogleTest) and the diskette checks.
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  dpkg-dev libgtest-dev libgmock-dev libvterm-dev mtools dosfstools
)

case "${1:---all}" in
  --demo) packages=("${demo_packages[@]}") ;;
  --all) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  --arm64) packages=("${demo_packages[@]}" "${arm64_packages[@]}") ;;
  --windows) packages=("${demo_packages[@]}" "${windows_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [--demo | --all | --arm64 | --windows]" >&2
    exit 2
    ;;
esac

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: run as root or install sudo" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Another package manager at work (an unattended upgrade, a second install) holds the dpkg
# lock: apt-get waits for it, up to APT_LOCK_TIMEOUT seconds, instead of failing at once.
lock_timeout=${APT_LOCK_TIMEOUT:-600}
apt_get=("${as_root[@]}" apt-get -o "DPkg::Lock::Timeout=$lock_timeout")

# The package lists have a lock of their own, which not every apt waits for: the update is
# tried again while another apt holds it.
update_lists() {
  local deadline=$((SECONDS + lock_timeout)) output
  until output=$("${apt_get[@]}" update -qq 2>&1); do
    if ! grep -q 'Could not get lock' <<<"$output" || [ "$SECONDS" -ge "$deadline" ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    echo "install-deps: another package manager holds the package lists; waiting" >&2
    sleep 2
  done
  if [ -n "$output" ]; then printf '%s\n' "$output"; fi
}

# The arm64 packages come from the same Debian archive once dpkg knows the architecture.
if [ "${1:-}" = --arm64 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${as_root[@]}" dpkg --add-architecture arm64
  missing=("${arm64_packages[@]}")
fi

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  update_lists
  "${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# A machine without a running systemd (a container) has the binfmt entries on disk but not
# in the kernel: they are imported, so that an arm64 program starts under qemu by itself.
if [ "${1:-}" = --arm64 ] && [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    "${as_root[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || true
  fi
  "${as_root[@]}" update-binfmts --import qemu-aarch64 >/dev/null 2>&1 || true
fi
