#!/bin/sh
# Installs what the build needs, builds and runs every test.
#   scripts/test.sh            the default build
#   scripts/test.sh asan       the same suites under AddressSanitizer and UBSan (also: tsan)
set -eu
preset="${1:-default}"
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
