#!/bin/sh
# Checks that every C and C++ file of the tree is formatted as .clang-format says, with the
# clang-format that Debian 12 ships (14; another version formats some lines differently).
#   scripts/format-check.sh          report the files and lines that differ, exit 1 if any
#   scripts/format-check.sh --fix    format them in place
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-format-14
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.c' '*.cpp' '*.h')
else
  files=$(find . -path ./build -prune -o -path '*/node_modules' -prune -o \
    \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ "${1:-}" = "--fix" ]; then
  echo "$files" | xargs clang-format-14 -i
else
  echo "$files" | xargs clang-format-14 --dry-run -Werror
fi
