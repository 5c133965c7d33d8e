#!/bin/sh
# Runs the log viewer's browser test against a real zelto-host:
#   tests/browser/run.sh PATH-TO-zelto-host
# then measures the viewer's budgets on 20,000 entries.
# Installs the Debian packages (Chromium among them) and the npm packages when missing.
# Screenshots go to $VIEWER_SCREENSHOT_DIR, else to the current directory.
set -eu
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PATH-TO-zelto-host" >&2
  exit 2
fi
host=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)

"$here/../../scripts/install-deps.sh"

cd "$here"
# npm ci replaces node_modules whole; skip it while the installed tree matches the lock file.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

ZELTO_HOST="$host" node --test viewer.test.mjs
# The budgets' short form, so that CI sees the figures without the million-entry run
# (scripts/viewer-budgets.sh); its TARGET lines are figures and fail nothing. A sanitizer
# build's figures say nothing of the viewer, so its tests leave them out (VIEWER_BUDGETS=off).
[ "${VIEWER_BUDGETS:-on}" = off ] && exit 0
exec node budgets.mjs --host "$host" --entries 20000
