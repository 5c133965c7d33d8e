#!/bin/sh
# Installs what building and running zelto-host need, builds it (quietly: the build's output
# only when it fails) and runs it with the given arguments (see zelto-host --help). With none it
# listens on http://127.0.0.1:8080/ (the viewer; the API at /zelto-log) and keeps its state in
# $HOME/.zelto-host.
set -eu
cd "$(dirname "$0")/.."
build=build/run
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
quietly() {
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "scripts/run.sh: failed: $*" >&2; exit 1; }
}
quietly scripts/install-deps.sh --run
quietly cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELOG_BUILD_TESTS=OFF \
  -DZELOG_BUILD_BENCH=OFF
quietly cmake --build "$build" --target zelto-host zelog
rm -f "$log"
trap - EXIT
exec "$build/framework/zelto_host/zelto-host" "$@"
