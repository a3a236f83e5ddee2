#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, runs every test, then runs the
# fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DDERVANTO_WERROR=ON -DDERVANTO_TESTS=ON -DDERVANTO_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
if [ -x scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh
fi
