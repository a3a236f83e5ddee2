#!/usr/bin/env bash
# Builds the demonstration distribution from examples/demo and runs it in this terminal,
# in a sandbox under BUILD/sandbox: drive C: is BUILD/sandbox/drive-c, drive A: the folder
# BUILD/sandbox/floppies/, where every diskette the program asks for is a new blank image
# (DISK1.img, DISK2.img, ...). BUILD is $DERVANTO_BUILD_DIR, else build/demo
# (CMakePresets.json: demo), built when a program is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${DERVANTO_BUILD_DIR:-$root/build/demo}

programs=(quenby quenby-pack quenby-sfx FORMAT.COM)
for program in "${programs[@]}"; do
  if [ ! -x "$build/bin/$program" ]; then
    if [ "$build" = "$root/build/demo" ]; then
      cmake --preset demo >/dev/null
    else
      cmake -S . -B "$build" >/dev/null
    fi
    source scripts/parallel.sh
    cmake --build "$build" -j "$build_jobs" --target "${programs[@]}"
    break
  fi
done

demo=$build/sandbox
mkdir -p "$demo/drive-c"
"$build/bin/quenby-pack" examples/demo/demo.toml -o "$demo/DERVDEMO.EXE"
# Fresh diskettes for every run.
rm -rf "$demo/floppies"
mkdir -p "$demo/floppies"

echo "Dervanto demo: accept the licence (type ACCEPT on page 4), then make master diskettes"
echo "on A: (new images in $demo/floppies, see one with: mdir -i $demo/floppies/DISK1.img)"
echo "or extract to C:\\DEMO ($demo/drive-c)."
export DERVANTO_DRIVE_C="$demo/drive-c"
export DERVANTO_DRIVE_A="$demo/floppies/"
export DERVANTO_CURRENT_DRIVE=C
# The distribution formats with its own copy of the format command: nothing on PATH.
exec "$demo/DERVDEMO.EXE"
