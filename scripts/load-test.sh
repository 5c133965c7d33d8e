#!/bin/sh
# 64 HTTP clients listing and clearing while 16 threads report entries and 1,000 idle followers
# wait, against zelto-host: every POST must be answered 200, every entry written.
#   scripts/load-test.sh          60 s on an optimised build
#   scripts/load-test.sh tsan     10 s with zelto-host and the module under ThreadSanitizer
#   ZELOG_LOAD_SECONDS=N scripts/load-test.sh [tsan]
# CI runs the 3-second form with the test suites.
set -eu
mode="${1:-plain}"
cd "$(dirname "$0")/.."
scripts/install-deps.sh
case "$mode" in
  plain) build="${LOAD_BUILD_DIR:-build/load}"; seconds="${ZELOG_LOAD_SECONDS:-60}"
         cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELOG_BUILD_BENCH=OFF >/dev/null ;;
  tsan) build="${LOAD_BUILD_DIR:-build/load-tsan}"; seconds="${ZELOG_LOAD_SECONDS:-10}"
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELOG_SANITIZE=thread -DZELOG_BUILD_BENCH=OFF >/dev/null ;;
  *) echo "usage: scripts/load-test.sh [plain|tsan]" >&2; exit 2 ;;
esac
cmake --build "$build" --target load_tests
ZELOG_LOAD_SECONDS="$seconds" "$build/tests/scenario/load_tests" --gtest_brief=1
