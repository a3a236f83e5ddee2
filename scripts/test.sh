#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors and runs every test
# (CMakePresets.json: ci, in build/ci), builds with clang and runs its unit tests (clang,
# in build/clang), runs every test again in a build with the address and undefined
# behaviour sanitizers (asan-ubsan, in build/asan-ubsan), then runs the fuzz targets for a
# bounded time (fuzz, in build/fuzz). Every build has a folder of its own under build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/parallel.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$build_jobs"
ctest --preset ci -j "$test_jobs"
# The tree is clean for the warning set with clang too: its build stops on a warning.
# Only what the unit tests need is built there (target unit_tests), to keep the whole run
# short; the fuzz build below compiles the tools' libraries with clang as well.
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$build_jobs" --target unit_tests
ctest --preset clang -j "$test_jobs" -L unit
# The whole suite once more with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report fails the test.
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$build_jobs"
ctest --preset asan-ubsan -j "$test_jobs"
if [ -x scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh
fi
