#!/usr/bin/env bash
# Cross-builds the four programs for Linux on 64-bit ARM with Debian's cross compiler
# (cmake/aarch64-linux-gnu.cmake, in build/aarch64, static as the native build makes them),
# puts the runtime and the stub where `quenby-pack --arch aarch64` finds them (aarch64/
# beside the native quenby-pack of build/ci), then builds the demo set for aarch64 and
# extracts every payload under qemu-aarch64 as a check. With --tests it builds the unit and
# tools test programs too and runs those tests under qemu-user (scripts/test.sh does).
# Needs `bash scripts/install-deps.sh --arm64` and the native build (cmake --preset ci).
# Usage: cross-build.sh [--tests] [aarch64]
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
if [ "${1:-}" = --tests ]; then
  tests=ON
  shift
fi
arch=${1:-aarch64}
if [ "$arch" != aarch64 ]; then
  echo "cross-build: only aarch64 has a toolchain file (cmake/aarch64-linux-gnu.cmake)" >&2
  exit 2
fi
source scripts/parallel.sh
build=build/$arch
native=build/ci/bin
# Optimised as the native test build (the ci preset), without debug information, which
# would only lengthen the build, and the tests' own code at -O1, the shortest build and run
# under qemu (tests/CMakeLists.txt); switching the tests on or off in the same folder
# rebuilds nothing of the programs.
cmake -S . -B "$build" --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DDERVANTO_TEST_CODE_OPTIONS=-O1 -DDERVANTO_WERROR=ON -DDERVANTO_TESTS="$tests" \
  -DDERVANTO_BENCH=OFF >/dev/null
targets=(quenby quenby-sfx quenby-pack FORMAT.COM)
if [ "$tests" = ON ]; then targets+=(unit_tests tools_tests); fi
cmake --build "$build" -j "$build_jobs" --target "${targets[@]}"
if [ ! -x "$native/quenby-pack" ]; then
  cmake --preset ci >/dev/null
  cmake --build --preset ci -j "$build_jobs" --target quenby-pack quenby quenby-sfx
fi
mkdir -p "$native/$arch"
cp "$build/bin/quenby" "$build/bin/quenby-sfx" "$native/$arch/"

# The check: the demo built for aarch64, its payloads extracted under the emulator.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$native/quenby-pack" -q --arch "$arch" examples/demo/demo.toml -o "$work/DEMO.EXE"
mkdir -p "$work/out"
"$native/quenby-pack" extract -q "$work/DEMO.EXE" -o "$work/out"
qemu-aarch64 "$build/bin/quenby" --help >/dev/null
echo "cross-build: $arch programs in $build/bin; runtime and stub in $native/$arch;" \
  "the demo's $(find "$work/out" -type f | wc -l) files extract under qemu"
[ "$tests" = ON ] || exit 0

# The unit and tools tests under qemu-user: ctest starts each test program through the
# toolchain file's emulator, and the programs a test starts go through the kernel's binfmt
# entry for aarch64, which must be there. The layout, include and installer checks look at
# the sources, not at what was built: the native run has them. The end-to-end tests
# (pseudo-terminal) are left to the native run too.
if ! grep -qx enabled "/proc/sys/fs/binfmt_misc/qemu-$arch" 2>/dev/null; then
  echo "cross-build: no binfmt entry for $arch (qemu-user-binfmt, binfmt-support):" \
    "the tests' children would not start; run scripts/install-deps.sh --arm64" >&2
  exit 1
fi
ctest --test-dir "$build" -L 'unit|tools' -E '^(layers|layout|scripts)\.' -j "$test_jobs" \
  --output-on-failure
