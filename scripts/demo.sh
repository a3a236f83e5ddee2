#!/usr/bin/env bash
# Installs what is needed, builds, makes the demo distribution and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"
if [ -x scripts/run-demo.sh ]; then
  exec bash scripts/run-demo.sh
fi
exec build/bin/quenby-showcase
