#!/bin/sh
# Measures the log viewer against its budgets on a log of 1,000,000 entries (or ENTRIES) in
# headless Chromium, and prints a TARGET line per budget as zelto-bench does:
#   scripts/viewer-budgets.sh [PATH-TO-zelto-host]     (default: the default preset's build)
# Installs the Debian and npm packages the browser test uses when they are missing.
set -eu
cd "$(dirname "$0")/.."
host=${1:-build/default/framework/zelto_host/zelto-host}
if [ ! -x "$host" ]; then
  echo "no zelto-host at $host; build it first (scripts/test.sh) or name it" >&2
  exit 2
fi
host=$(cd "$(dirname "$host")" && pwd)/$(basename "$host")
scripts/install-deps.sh
cd tests/browser
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
exec node budgets.mjs --host "$host" --entries "${ENTRIES:-1000000}"
