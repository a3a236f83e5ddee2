#!/usr/bin/env bash
# Installs what is needed, builds with GCC and warnings as errors and runs every test
# (CMakePresets.json: ci, in build/ci), then builds with clang, warnings as errors, the
# address and undefined behaviour sanitizers and the fuzz targets (asan-ubsan, in
# build/asan-ubsan), runs every test again there and runs the fuzz targets for a bounded
# time, builds the unit and tools tests for aarch64 and runs them under qemu-user
# (build/aarch64), then cross-builds the Windows programs and tests them under wine
# (scripts/windows-build.sh, in build/windows). Every build has a folder of its own under
# build/; one clang build serves the compiler check, the sanitizers and the fuzzers, so
# that CI stays short on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/parallel.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$build_jobs"
ctest --preset ci -j "$test_jobs"
# The whole suite once more, built by clang (a warning stops the build) with
# AddressSanitizer and UndefinedBehaviorSanitizer: any report fails the test.
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$build_jobs"
ctest --preset asan-ubsan -j "$test_jobs"
FUZZ_PRESET=asan-ubsan FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash scripts/fuzz.sh
# The unit and tools tests built for Linux on 64-bit ARM (static programs, as the native
# build makes them) and run under qemu-user; the cross build's own check extracts the demo.
bash scripts/install-deps.sh --arm64
bash scripts/cross-build.sh --tests aarch64
# The Windows programs, cross-built with mingw-w64 over the libraries built from Debian's
# sources (reused once built), their unit tests under wine and their end-to-end tests in
# the pseudo-terminal, from a distribution made by `quenby-pack --target windows`.
bash scripts/install-deps.sh --windows
bash scripts/windows-build.sh
