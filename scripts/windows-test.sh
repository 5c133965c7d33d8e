#!/bin/sh
# The 32-bit Windows build and its tests under Wine, on a Debian machine without a display.
#   scripts/windows-test.sh     install what is missing, build the windows preset, run its tests
# Each run uses a fresh Wine prefix under build/windows; nothing outside the tree is touched
# beyond the packages.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh --i386 g++-mingw-w64-i686 googletest wine wine32

cmake --preset windows
cmake --build --preset windows

build=build/windows
export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
rm -rf "$WINEPREFIX"
echo "preparing a fresh Wine prefix in $WINEPREFIX"
wineboot --init >/dev/null 2>&1
# Windows that COM's apartments make need a driver; the null one needs no display.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
# One server for the whole run: each test is a process of its own, and a server started anew
# for each would boot the prefix's services every time. The first program started boots them,
# and they keep its output open; started here, they hold no pipe that CTest waits on.
wineserver -p
wine cmd /c exit >/dev/null 2>&1

status=0
# The tests share the one system directory and registry of the prefix, so they run one at a time.
ctest --preset windows -j 1 || status=$?
# A test that CTest gave up on leaves its Windows process behind in the prefix.
wineserver -k 2>/dev/null || true

echo
if [ "$status" -eq 0 ]; then
  echo "windows tests: all passed"
else
  echo "windows tests: FAILED (ctest exit $status); see $build/Testing/Temporary/LastTest.log"
fi
exit "$status"
