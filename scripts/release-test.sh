#!/bin/sh
# The Release build as a packager makes it (no preset, Debian's compiler and linker flags, but
# warnings as errors), and everything made from that one build: the install test, the Debian
# package and its lintian check, its contents unpacked into a scratch root, the systemd unit
# verified, and the packaged zelto-host run end to end from that root with the build tree
# moved away.
#   scripts/release-test.sh        (the package: build/release/zelto-log_VERSION_ARCH.deb)
set -eu
cd "$(dirname "$0")/.."
top="$(pwd)"
build="$top/build/release"
scripts/install-deps.sh scdoc lintian dpkg-dev systemd

# What dpkg-buildpackage would set, hardening included (bindnow too), less the debugging
# information: the package is stripped and no debug package is made, so -g only costs time.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
CFLAGS="$(echo "$CFLAGS" | sed 's/-g //')"
CXXFLAGS="$(echo "$CXXFLAGS" | sed 's/-g //')"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELOG_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_C_FLAGS="$CFLAGS $CPPFLAGS" \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS $CPPFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" -R 'InstalledHost|ServiceNotify' --output-on-failure

rm -f "$build"/zelto-log_*.deb "$build"/zelto-log-shipping_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/zelto-log_*.deb)"
shipping_deb="$(ls "$build"/zelto-log-shipping_*_all.deb)"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" "$shipping_deb"

scratch="$(mktemp -d)"
host_pid=""
cleanup() {
  [ -n "$host_pid" ] && kill -KILL "$host_pid" 2>/dev/null
  [ -d "$build.away" ] && mv "$build.away" "$build"
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "release test: $*" >&2; exit 1; }
root="$scratch/root"
dpkg -x "$deb" "$root"
libdir="usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/zelto-log"
for file in usr/bin/zelto-host "$libdir/zelog.so" "$libdir/libzelto_platform.so" \
  etc/zelto-log/config.ini usr/lib/systemd/system/zelto-host.service \
  usr/share/man/man1/zelto-host.1.gz usr/share/doc/zelto-log/copyright \
  usr/share/doc/zelto-log/README.md usr/share/doc/zelto-log/reliability.md; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done
grep -q '^License: Apache-2.0' "$root/usr/share/doc/zelto-log/copyright" ||
  fail "the copyright file states no licence"
dpkg-deb -f "$deb" Recommends | grep -q apache2-utils || fail "Recommends names no apache2-utils"
shipping_root="$scratch/shipping"
dpkg -x "$shipping_deb" "$shipping_root"
for file in usr/share/doc/zelto-log-shipping/shipping.md usr/share/doc/zelto-log-shipping/copyright \
  usr/share/doc/zelto-log-shipping/examples/zelto-edge.conf \
  usr/share/doc/zelto-log-shipping/examples/zelto-central.conf \
  usr/share/zelto-log/postgresql/zelto-schema.sql usr/share/zelto-log/postgresql/zelto-writer.sql; do
  [ -f "$shipping_root/$file" ] || fail "$file is not in the shipping package"
done
[ -x "$shipping_root/usr/libexec/zelto-log/zelto-edge-recover" ] ||
  fail "the recovery script is not in the shipping package"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/zelto-log/config.ini ] ||
  fail "/etc/zelto-log/config.ini is not the package's one conffile"
dpkg-deb -f "$deb" Depends | grep -q libmicrohttpd || fail "Depends names no libmicrohttpd"
dpkg-deb -f "$deb" Depends | grep -q libgnutls || fail "Depends names no GnuTLS"
! dpkg-deb -f "$deb" Depends | grep -Eq 'libssl|libcivetweb' || fail "Depends names OpenSSL or CivetWeb"
[ "$("$root/usr/bin/zelto-host" --version)" = "zelto-host $(dpkg-deb -f "$deb" Version)" ] ||
  fail "zelto-host --version differs from the package's version"

unit="$root/usr/lib/systemd/system/zelto-host.service"
for line in Type=notify User=zelto-log Group=adm UMask=0027 StateDirectory=zelto-log \
  StateDirectoryMode=0750 ConfigurationDirectory=zelto-log KillSignal=SIGTERM TasksMax=128 \
  RestartSec=5 ProtectSystem=strict SystemCallFilter=@system-service; do
  grep -qx "$line" "$unit" || fail "the unit has no $line"
done
# systemd-analyze wants the program where the unit says and its manual page where man looks;
# it reports a line it ignores without failing, so any output is a failure.
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" > "$scratch/zelto-host.service"
verified="$(MANPATH="$root/usr/share/man" systemd-analyze verify "$scratch/zelto-host.service" 2>&1)" ||
  fail "systemd-analyze verify: $verified"
[ -z "$verified" ] || fail "systemd-analyze verify: $verified"
# The unit's exposure as systemd rates it: 2.0 or less is "OK".
exposure="$(systemd-analyze security --offline=true "$scratch/zelto-host.service" 2>/dev/null |
  sed -n 's/.*Overall exposure level for zelto-host.service: \([0-9.]*\).*/\1/p')"
[ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level"
echo "release test: systemd-analyze security: exposure $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "the unit's exposure is $exposure, over 2.0"

# The packaged zelto-host with the unit's options, the build tree out of reach.
mv "$build" "$build.away"
mkfifo "$scratch/input"
"$root/usr/bin/zelto-host" --listen 127.0.0.1:0 --state-dir "$scratch/state" \
  --config "$root/etc/zelto-log/config.ini" <"$scratch/input" >"$scratch/output" 2>"$scratch/errors" &
host_pid=$!
exec 3>"$scratch/input"  # standard input stays open: the host reads it until it stops
tries=0
until grep -q listening "$scratch/output"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ] || ! kill -0 "$host_pid" 2>/dev/null; then
    fail "no start: $(cat "$scratch/errors")"
  fi
  sleep 0.1
done
url="$(sed -n 's|.*listening on \(http://127.0.0.1:[0-9]*\)/ .*|\1|p' "$scratch/output")"
answers="$(printf 'error\tbilling\tdatabase unreachable\nsuccess\tinstaller\tdone\n' |
  curl -sS --max-time 30 --data-binary @- "$url/entries")"
[ "$answers" = "$(printf '0x00000000\n0x00000000')" ] || fail "POST /entries answered: $answers"
listing="$(curl -sS --max-time 30 "$url/zelto-log")"
for source in billing installer; do
  echo "$listing" | grep -q "<z:source-component>$source<" || fail "$source is not listed: $listing"
done
kill -TERM "$host_pid"
code=0
wait "$host_pid" || code=$?
host_pid=""
exec 3>&-
[ "$code" -eq 0 ] || fail "zelto-host exited $code after SIGTERM: $(cat "$scratch/errors")"
grep -q '"installer"' "$scratch/state/root/Windows/System32/LogFiles/Zelto/zeerror1.log" ||
  fail "the entries are not in the log file"
mv "$build.away" "$build"
echo "release test: $(basename "$deb") and $(basename "$shipping_deb") built, lintian clean," \
  "installed and run"
