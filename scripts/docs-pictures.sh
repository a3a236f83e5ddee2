#!/usr/bin/env bash
# Remakes the README's pictures of the demo (docs/screens/): quenby-pack preview draws the
# demo's screens, and four of them are kept. QUENBY_PACK names the builder (default: the
# demo build's, build/demo/bin/quenby-pack, which scripts/demo.sh makes).
set -euo pipefail
cd "$(dirname "$0")/.."
pack=${QUENBY_PACK:-build/demo/bin/quenby-pack}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$pack" preview -q examples/demo/demo.toml -o "$work" && mkdir -p docs/screens && for s in notice license-1 menu disk-1; do cp "$work"/[0-9][0-9]-"$s".svg docs/screens/"$s".svg; done
