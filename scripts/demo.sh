#!/usr/bin/env bash
# Installs what the demo needs, builds the four programs alone (no tests, benchmarks or
# fuzz targets; CMakePresets.json: demo, in build/demo, apart from the other builds),
# makes the demo distribution and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --demo
cmake --preset demo >/dev/null
source scripts/parallel.sh
cmake --build --preset demo -j "$build_jobs"
DERVANTO_BUILD_DIR="$PWD/build/demo" exec bash scripts/run-demo.sh
