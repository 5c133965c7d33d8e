#!/bin/sh
# Installs what the build needs, builds the default preset and runs zelto-host with the given
# arguments (see zelto-host --help). With none it listens on http://127.0.0.1:8080/zelto-log
# and keeps its state in $HOME/.zelto-host.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target zelto-host zelog
exec build/default/framework/zelto_host/zelto-host "$@"
