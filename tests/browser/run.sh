#!/bin/sh
# Runs the log viewer's browser test against a real zelto-host:
#   tests/browser/run.sh PATH-TO-zelto-host
# Installs Debian's chromium (through sudo when not root) and the npm packages when missing.
# Screenshots go to $VIEWER_SCREENSHOT_DIR, else to the current directory.
set -eu
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 PATH-TO-zelto-host" >&2
  exit 2
fi
host=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)

if ! command -v chromium >/dev/null 2>&1; then
  as_root=""
  [ "$(id -u)" -ne 0 ] && as_root="sudo"
  echo "installing chromium"
  $as_root apt-get update -q
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -q --no-install-recommends chromium
fi

cd "$here"
# npm ci replaces node_modules whole; skip it while the installed tree matches the lock file.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi

ZELTO_HOST="$host" exec node --test viewer.test.mjs
