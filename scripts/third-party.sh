#!/usr/bin/env bash
# Builds the libraries a target links from Debian's source packages, at the versions of
# the installed packages, into build/third-party/TARGET/prefix; a build already made
# from the same versions is reused. Each target's recipe is scripts/third-party/TARGET.sh.
# Usage: third-party.sh TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-}
recipe=scripts/third-party/$target.sh
if [ -z "$target" ] || [ ! -e "$recipe" ] || [ "$target" = common ]; then
  available=$(find scripts/third-party -name '*.sh' ! -name common.sh -printf '%f\n' |
    sed 's/\.sh$//' | sort | paste -sd ' ')
  echo "usage: third-party.sh TARGET (one of: ${available:-none yet})" >&2
  exit 2
fi
source scripts/parallel.sh
source scripts/third-party/common.sh
mkdir -p "$third_party_root/$target/prefix"
source "$recipe"
