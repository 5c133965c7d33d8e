#!/bin/sh
# Builds the libFuzzer targets with clang (under ASan and UBSan) and runs each over its corpus.
#   scripts/fuzz.sh            short form, for CI: 30 s per target
#   scripts/fuzz.sh long       10 minutes per target, then the corpus is merged back, minimal
#   FUZZ_SECONDS=N scripts/fuzz.sh [long]   another length per target
# New inputs go to a scratch directory; the corpus under tests/fuzz/corpus changes only through
# the merge of the long form. A broken promise or a sanitizer report stops the run with the
# input that caused it in the build directory.
set -eu
mode="${1:-short}"
case "$mode" in
  short) seconds="${FUZZ_SECONDS:-30}" ;;
  long) seconds="${FUZZ_SECONDS:-600}" ;;
  *) echo "usage: scripts/fuzz.sh [short|long]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
top="$(pwd)"
build="${FUZZ_BUILD_DIR:-$top/build/fuzz}"
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZELOG_BUILD_FUZZERS=ON -DZELOG_SANITIZE=address,undefined -DZELOG_WERROR=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DZELOG_BUILD_BENCH=OFF >/dev/null
# The framework and the test support, whole: clang checks their lock discipline here
# (-Wthread-safety, see cmake/toolchain_flags.cmake, made an error by ZELOG_WERROR), and the
# fuzzers link only part of them.
cmake --build "$build" --target zelto_host_core zelto_test_support
targets="query log_file write_entry"
for target in $targets; do cmake --build "$build" --target "${target}_fuzzer"; done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for target in $targets; do
  mkdir -p "$scratch/$target"
  echo "fuzzing $target for $seconds s"
  (cd "$build" && "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=30 \
     -print_final_stats=1 "$scratch/$target" "$top/tests/fuzz/corpus/$target") 2>"$scratch/$target.log" ||
    { tail -n 60 "$scratch/$target.log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$scratch/$target.log" | sed "s/^/$target /"
  if [ "$mode" = long ]; then
    # Only inputs that reach code the corpus does not are added (edges, not hit counts: that
    # keeps the corpus small).
    "$build/tests/fuzz/${target}_fuzzer" -merge=1 -use_counters=0 "$top/tests/fuzz/corpus/$target" \
      "$scratch/$target" 2>/dev/null
    echo "$target corpus: $(ls "$top/tests/fuzz/corpus/$target" | wc -l) files," \
      "$(du -sk "$top/tests/fuzz/corpus/$target" | cut -f1) KiB"
  fi
done
echo "fuzzing: every target held"
