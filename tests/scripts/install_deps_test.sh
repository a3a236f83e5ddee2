#!/usr/bin/env bash
# scripts/install-deps.sh against a stand-in apt-get: it waits for the dpkg lock (the
# lock timeout on every call) and tries the lists update again while another apt holds
# the lists' lock, but stops at once on any other failure.
set -uo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# Nothing is installed; sudo runs the command as it is.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
# Logs every call. "update" fails while $work/held-updates still holds a count, with the
# message $work/update-error.
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/bash
echo "$*" >>"$FAKE_APT_LOG"
if [[ " $* " == *" update "* ]]; then
  held=$(cat "$FAKE_APT_DIR/held-updates")
  if [ "$held" -gt 0 ]; then
    echo $((held - 1)) >"$FAKE_APT_DIR/held-updates"
    cat "$FAKE_APT_DIR/update-error" >&2
    exit 100
  fi
fi
exit 0
FAKE
chmod +x "$work/bin/"*

failures=0
fail() {
  echo "FAIL: $*" >&2
  cat "$work/log" >&2
  failures=$((failures + 1))
}

run() {  # held-updates update-error
  : >"$work/log"
  echo "$1" >"$work/held-updates"
  printf '%s\n' "$2" >"$work/update-error"
  PATH="$work/bin:$PATH" FAKE_APT_LOG="$work/log" FAKE_APT_DIR="$work" \
    bash "$script" --demo >"$work/out" 2>&1
}

lock="E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)"
if ! run 2 "$lock"; then
  fail "the lists' lock held for two tries: $(cat "$work/out")"
fi
[ "$(grep -c -w update "$work/log")" -eq 3 ] || fail "the update is not tried until the lock is free"
[ "$(grep -c -w install "$work/log")" -eq 1 ] || fail "no install after the update"
if grep -v -q -- '-o DPkg::Lock::Timeout=600 ' "$work/log"; then
  fail "a call does not wait for the dpkg lock"
fi

if run 1 "E: The repository is not signed."; then
  fail "another failure of the update is not reported"
fi
[ "$(grep -c -w update "$work/log")" -eq 1 ] || fail "another failure is tried again"
[ "$(grep -c -w install "$work/log")" -eq 0 ] || fail "installed after a failed update"
grep -q "not signed" "$work/out" || fail "the update's message is not shown"

exit $((failures > 0))
