#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (address and undefined behaviour
# sanitizers) from the main project (CMakePresets.json: fuzz, in build/fuzz; FUZZ_PRESET
# names another preset that builds them, as the test command's asan-ubsan does) and runs
# each for a bounded time on its seed corpus. Any crash, leak or sanitizer report fails the run
# (undefined behaviour included: the targets are built with -fno-sanitize-recover and UBSan
# halts on its first report); the input is kept in build/PRESET/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-15}"
preset="${FUZZ_PRESET:-fuzz}"
build="build/$preset"
cmake --preset "$preset" >/dev/null
source scripts/parallel.sh
cmake --build --preset "$preset" -j "${FUZZ_JOBS:-$build_jobs}" --target fuzz

export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

mkdir -p "$build/artifacts"
status=0
for target in datafile description keys payload_trailer payload_listing fat12; do
  # New inputs go to the build's own corpus; the committed seeds are only read.
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/${target}-" \
      "$work" "tests/fuzz/corpus/$target" 2>"$build/$target.log"; then
    echo "fuzz: $target FAILED; see $build/$target.log and $build/artifacts/" >&2
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$build/$target.log" || true
  fi
done
exit "$status"
