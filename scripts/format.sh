#!/usr/bin/env bash
# Lays out every C and C++ file of the project with .clang-format. With --check, changes
# nothing and exits 1 naming the files whose layout differs.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' | grep -v '^shared/')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
