#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, runs every test, runs every test
# again in a build with the address and undefined behaviour sanitizers, then runs the fuzz
# targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/parallel.sh
cmake -S . -B build -DDERVANTO_WERROR=ON -DDERVANTO_TESTS=ON -DDERVANTO_BENCH=ON >/dev/null
cmake --build build -j "$build_jobs"
ctest --test-dir build --output-on-failure -j "$test_jobs" --timeout 300
# The whole suite once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (CMakePresets.json: asan-ubsan, in build/asan-ubsan): any report fails the test.
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$build_jobs"
ctest --preset asan-ubsan -j "$test_jobs"
if [ -x scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh
fi
