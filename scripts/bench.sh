#!/usr/bin/env bash
# Installs what is needed, builds, and runs every benchmark; each prints its figure as a
# ratio against the standard tool measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"
for bench in build/bin/*_bench; do
  echo "== $(basename "$bench")"
  "$bench"
done
