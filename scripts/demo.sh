#!/usr/bin/env bash
# Installs what the demo needs, builds the four programs alone (no tests, benchmarks or
# fuzz targets) in build-demo/, apart from the test build in build/, makes the demo
# distribution and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --demo
build=build-demo
cmake -S . -B "$build" -DDERVANTO_TESTS=OFF -DDERVANTO_BENCH=OFF >/dev/null
source scripts/parallel.sh
cmake --build "$build" -j "$build_jobs" --target quenby quenby-pack quenby-sfx FORMAT.COM
DERVANTO_BUILD_DIR="$PWD/$build" exec bash scripts/run-demo.sh
