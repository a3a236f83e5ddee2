#!/usr/bin/env bash
# Lays out every C and C++ file of the project with .clang-format. With --check, changes
# nothing and exits 1 naming the files whose layout differs (the layout.format test); it
# exits 77 (skipped) outside a git checkout, where the project's files cannot be listed.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format.sh: not a git checkout" >&2
  exit 77
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' | grep -v '^shared/')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
