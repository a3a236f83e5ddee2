#!/usr/bin/env bash
# Makes the Debian package with `cpack -G DEB`, unpacks it into a scratch root (nothing is
# installed on the machine) and checks it from there: its name and dependencies, the
# programs, the example built with the packaged builder, the manual pages through man, and
# the bash completion, whose options must be the ones each command's --help lists.
# cpack first brings the build up to date (its preinstall step), which is a no-op after
# the build the test suite runs on.
# Usage: deb_test.sh CPACK BUILD_DIR
set -euo pipefail
cpack=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/dervanto-deb-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "deb test: $*" >&2; exit 1; }
command -v man >/dev/null || fail "man is not installed (scripts/install-deps.sh installs man-db)"

(cd "$build" && "$cpack" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$scratch"/out/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = dervanto ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libarchive libdeflate zlib1g; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
for program in quenby quenby-pack quenby-sfx FORMAT.COM; do
  [ -x "$bin/$program" ] || fail "/usr/bin/$program is not in the package"
done
"$bin/quenby-pack" --version | grep -q '^quenby-pack (Dervanto) ' || fail "quenby-pack --version"
doc=$root/usr/share/doc/dervanto
for file in README.md docs/description.md examples/demo/demo.toml; do
  [ -f "$doc/$file" ] || fail "/usr/share/doc/dervanto/$file is not in the package"
done
"$bin/quenby-pack" -q "$doc/examples/demo/demo.toml" -o "$scratch/DEMO.EXE" || fail "building the example"
"$bin/quenby-pack" inspect "$scratch/DEMO.EXE" | grep -q 'All checks passed.' || fail "inspect of the example"

# The pages, read as a user reads them, say what --help says.
man_dir=$root/usr/share/man
page=$(MANWIDTH=200 man -l "$man_dir/man1/quenby-pack.1" 2>&1) || fail "man -l quenby-pack.1: $page"
for text in "quenby-pack inspect [--json] FILE" "--system-files SYSDIR" "no progress lines"; do
  [[ "$page" == *"$text"* ]] || fail "the quenby-pack page lacks \"$text\""
done
for program in quenby-pack quenby-sfx FORMAT.COM; do
  page=$(MANPATH=$man_dir MANWIDTH=200 man "$program" 2>&1) || fail "man $program: $page"
  usage=$("$bin/$program" --help | head -n 1)
  [[ "$page" == *"${usage#Usage: }"* ]] || fail "man $program lacks \"${usage#Usage: }\""
done

# The runtime's page comes with a --help of its own; without one the page is left out.
if "$bin/quenby" --help </dev/null 2>/dev/null | grep -q '^Usage: '; then
  MANPATH=$man_dir man -w quenby >/dev/null 2>&1 || fail "quenby has a --help but no page"
else
  [ ! -e "$man_dir/man1/quenby.1" ] || fail "quenby.1 is packaged without a --help to make it from"
fi

# The completion offers each command's options as its --help lists them, and the commands.
completion=$root/usr/share/bash-completion/completions/quenby-pack
[ -f "$completion" ] || fail "the bash completion is not in the package"
# shellcheck source=/dev/null
source "$completion"
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _quenby_pack
  printf '%s\n' "${COMPREPLY[@]}"
}
for command in build inspect verify extract images preview; do
  words=(quenby-pack)
  [ "$command" = build ] || words+=("$command")
  help=$("$bin/quenby-pack" "${words[@]:1}" --help)
  offered=$(complete_words "${words[@]}" -)
  for option in $(grep -oE '^ +(-[a-z], )?--[a-z-]+' <<<"$help" | grep -oE -- '-[a-z]$|--[a-z-]+|-[a-z],' | tr -d ,); do
    grep -qx -- "$option" <<<"$offered" || fail "completion of \"${words[*]} -\" lacks $option"
  done
done
[ "$(complete_words quenby-pack ins)" = inspect ] || fail "completion of the command inspect"
[ "$(complete_words quenby-pack extract F --disk 1)" = "$(printf '1\n10\n11\n12\n13\n14\n15')" ] ||
  fail "completion of --disk"
echo "deb test: passed"
