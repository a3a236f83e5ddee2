#!/usr/bin/env bash
# Installs what is needed, builds, and runs every benchmark; each prints its figures as
# ratios against the standard tool measured in the same run, with the target and whether
# it is met. Exits non-zero when a benchmark fails or misses a target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/parallel.sh
# The benchmarks are part of the test build (CMakePresets.json: ci, in build/ci).
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$build_jobs"
echo "cores: $(nproc)"
failed=()
for bench in build/ci/bin/*_bench; do
  name=$(basename "$bench")
  echo "== $name"
  if ! "$bench"; then
    failed+=("$name")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "bench: targets missed or benchmarks failed: ${failed[*]}" >&2
  exit 1
fi
echo "bench: every target met"
