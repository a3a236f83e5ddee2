#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the installed set works on
# its own: the four programs are there and run, FORMAT.COM is found through PATH, and the
# installed builder makes the example distribution from the installed runtime and stub.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/dervanto-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
bin=$prefix/bin
for program in quenby quenby-pack quenby-sfx FORMAT.COM; do
  [ -x "$bin/$program" ] || fail "$bin/$program is not installed"
done
"$bin/quenby-pack" --help | grep -q '^Usage: quenby-pack' || fail "quenby-pack --help"
"$bin/quenby-sfx" --help | grep -q '^Usage: quenby-sfx' || fail "quenby-sfx --help"
"$bin/FORMAT.COM" --help | grep -q '^Usage: FORMAT.COM' || fail "FORMAT.COM --help"
# The runtime without a terminal says why and ends with status 1.
status=0
out=$("$bin/quenby" </dev/null 2>&1) || status=$?
[ "$status" -eq 1 ] && [[ "$out" == *"not a terminal"* ]] || fail "quenby: status $status: $out"
[ "$(PATH="$bin:/usr/bin:/bin" command -v FORMAT.COM)" = "$bin/FORMAT.COM" ] || fail "FORMAT.COM not on PATH"

doc=$prefix/share/doc/dervanto
[ -f "$doc/README.md" ] || fail "README.md not installed"
"$bin/quenby-pack" "$doc/examples/demo/demo.toml" -o "$prefix/DEMO.EXE" >/dev/null || fail "building the example"
"$bin/quenby-pack" inspect "$prefix/DEMO.EXE" | grep -q 'All checks passed.' || fail "inspect of the example"
echo "install test: passed"
