#!/bin/sh
# zelto-host killed with SIGKILL at random moments under a steady load, 20 times (or
# ZELOG_CRASH_KILLS), with the checks of tests/scenario/crash_test.cpp after every kill.
# ZELOG_CRASH_SEED repeats the moments of an earlier run. CI runs the 3-kill form as a test.
set -eu
cd "$(dirname "$0")/.."
build="${CRASH_BUILD_DIR:-build/crash}"
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELOG_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target crash_tests
ZELOG_CRASH_KILLS="${ZELOG_CRASH_KILLS:-20}" "$build/tests/scenario/crash_tests" --gtest_brief=1
