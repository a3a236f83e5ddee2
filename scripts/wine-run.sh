#!/usr/bin/env bash
# Runs a Windows program under wine, headless and quiet, in a wine prefix of the build's
# own (WINEPREFIX, or build/windows/wine beside this script's tree), made once: the first
# start of a new prefix takes several seconds, and two starts at the same time must not
# both make it. The cross build's emulator (cmake/x86_64-w64-mingw32.cmake), so that ctest
# and the configure checks run the .EXE files through it.
# Usage: wine-run.sh PROGRAM.EXE [ARGUMENTS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No window of wine's own: no display, no desktop integration, no Mono or Gecko prompt.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
unset DISPLAY WAYLAND_DISPLAY
# Debian's wine64 (the 64-bit loader alone; /usr/bin/wine asks for the 32-bit one too).
wine=$(command -v wine64 || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
if [ -z "$wine" ]; then wine=$(command -v wine || true); fi
if [ -z "$wine" ]; then
  echo "wine-run: wine is not installed (scripts/install-deps.sh --windows installs it)" >&2
  exit 127
fi
if [ ! -e "$WINEPREFIX/.dervanto-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -e "$WINEPREFIX/.dervanto-ready" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 </dev/null || true
      wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
      "$wineserver" --wait || true
      touch "$WINEPREFIX/.dervanto-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
