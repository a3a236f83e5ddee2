#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64 (cmake/x86_64-w64-mingw32.cmake, in
# build/windows): quenby.exe, quenby-sfx.exe, FORMAT.COM and the unit tests, over the
# libraries of scripts/third-party.sh windows (built once, then reused). Puts the runtime,
# the stub and the format command where `quenby-pack --target windows` finds them
# (windows/ beside the native quenby-pack of build/ci), then runs the unit tests under
# wine and the end-to-end tests of the Windows programs (the label wine of build/ci).
# Needs `bash scripts/install-deps.sh --windows`; builds the native programs it uses when
# they are missing.
# Usage: windows-build.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
run_tests=1
case "${1:-}" in
  "") ;;
  --no-tests) run_tests=0 ;;
  *)
    echo "usage: windows-build.sh [--no-tests]" >&2
    exit 2
    ;;
esac
source scripts/parallel.sh
bash scripts/third-party.sh windows

build=build/windows
native=build/ci
cmake -S . -B "$build" --toolchain cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
  -DDERVANTO_WERROR=ON -DDERVANTO_TESTS=ON -DDERVANTO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$build_jobs"

if [ ! -e "$native/CMakeCache.txt" ]; then cmake --preset ci >/dev/null; fi
cmake --build --preset ci -j "$build_jobs" --target quenby-pack quenby quenby-sfx e2e_wine_tests
mkdir -p "$native/bin/windows"
cp "$build/bin/quenby.exe" "$build/bin/quenby-sfx.exe" "$build/bin/FORMAT.COM" \
  "$native/bin/windows/"
echo "windows-build: programs in $build/bin; runtime, stub and format command in" \
  "$native/bin/windows"

if [ "$run_tests" = 1 ]; then
  # The wine prefix is made once, before the tests start in parallel.
  bash scripts/wine-run.sh cmd /c exit 0
  # wine itself now and then fails a run that the program passed: a client that loses
  # its server ("recvmsg: Connection reset by peer"), or a test program that printed its
  # last OK and never ends. A test that fails under wine is run once more, and the log
  # keeps both runs; one that fails twice fails the step.
  ctest --test-dir "$build" -j "$test_jobs" --output-on-failure --repeat until-pass:2
  DERVANTO_REQUIRE_WINDOWS=1 ctest --test-dir "$native" -L wine -j "$test_jobs" \
    --output-on-failure --repeat until-pass:2
fi
