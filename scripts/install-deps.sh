#!/bin/sh
# Installs the Debian packages that building and testing zelto-log need, and any packages named
# after them:
#   scripts/install-deps.sh [--run] [--i386] [PACKAGE...]
# --run installs only what building and running zelto-host need (no test or benchmark
# packages). --i386 adds the i386 architecture first, for packages such as wine32. Runs apt-get
# through sudo when not root. Does nothing when every package is already there.
set -eu
run_only=""
if [ "${1:-}" = "--run" ]; then
  run_only=yes
  shift
fi
i386=""
if [ "${1:-}" = "--i386" ]; then
  i386=yes
  shift
fi
packages="cmake ninja-build g++ pkg-config libinih-dev libmicrohttpd-dev libgnutls28-dev"
if [ -z "$run_only" ]; then
  packages="$packages libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev libspdlog-dev
nlohmann-json3-dev libgoogle-glog-dev rsyslog libsystemd-dev curl openssl gnutls-bin apache2-utils chromium clang
libclang-rt-14-dev clang-format-14 systemd-container debootstrap"
  # The browser test's Node.js and npm: Debian's, unless the machine has them from elsewhere
  # (NodeSource's nodejs bundles npm and conflicts with Debian's).
  command -v node >/dev/null || packages="$packages nodejs"
  command -v npm >/dev/null || packages="$packages npm"
fi
packages="$packages $*"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
as_root=""
[ "$(id -u)" -ne 0 ] && as_root="sudo"
echo "installing:$missing"
if [ -n "$i386" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $as_root dpkg --add-architecture i386
fi
# Another install may hold dpkg's lock (unattended-upgrades on a fresh machine): wait for it.
lock_wait="-o DPkg::Lock::Timeout=600"
$as_root apt-get $lock_wait update -q
DEBIAN_FRONTEND=noninteractive $as_root apt-get $lock_wait install -y -q --no-install-recommends $missing
