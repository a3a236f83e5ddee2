#!/usr/bin/env bash
# Installs what the demo needs, builds the four programs (no tests, benchmarks or fuzz
# targets), makes the demo distribution and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --demo
cmake -S . -B build -DDERVANTO_TESTS=OFF -DDERVANTO_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target quenby quenby-pack quenby-sfx FORMAT.COM
exec bash scripts/run-demo.sh
