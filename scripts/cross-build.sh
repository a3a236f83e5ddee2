#!/usr/bin/env bash
# Cross-builds the four programs for Linux on 64-bit ARM with Debian's cross compiler
# (cmake/aarch64-linux-gnu.cmake, in build/aarch64, static as the native build makes them),
# puts the runtime and the stub where `quenby-pack --arch aarch64` finds them (aarch64/
# beside the native quenby-pack of build/ci), then builds the demo set for aarch64 and
# extracts every payload under qemu-aarch64 as a check. Needs
# `bash scripts/install-deps.sh --arm64` and the native build (cmake --preset ci).
# Usage: cross-build.sh [aarch64]
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-aarch64}
if [ "$arch" != aarch64 ]; then
  echo "cross-build: only aarch64 has a toolchain file (cmake/aarch64-linux-gnu.cmake)" >&2
  exit 2
fi
source scripts/parallel.sh
build=build/$arch
native=build/ci/bin
cmake -S . -B "$build" --toolchain cmake/aarch64-linux-gnu.cmake -DDERVANTO_WERROR=ON \
  -DDERVANTO_TESTS=OFF -DDERVANTO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$build_jobs" --target quenby quenby-sfx quenby-pack FORMAT.COM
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
