#!/bin/sh
# The package as an operator meets it: installed into a Debian container that boots with
# systemd as PID 1 (systemd-nspawn -b, no network), where a check that runs once the system is
# up finds the unit started as Type=notify and active, an entry posted and readable by a member
# of adm (who cannot write it), a configuration typo refused at journal priority err, a stop
# with a follower waiting under 2 s, systemd's exposure rating, and a purge that says what it
# deletes and leaves nothing. Needs root; skips with a message where it cannot run.
#   tests/service/booted_unit_test.sh ZELTO_LOG_DEB
# The container's Debian (debootstrap, minbase) is made once and kept in
# ${ZELTO_BOOT_IMAGE:-/var/tmp/zelto-boot-bookworm}; each run boots a copy of it.
set -eu
deb=$(realpath "$1")
image=${ZELTO_BOOT_IMAGE:-/var/tmp/zelto-boot-bookworm}
mirror=${ZELTO_BOOT_MIRROR:-http://deb.debian.org/debian}
here=$(dirname "$(realpath "$0")")

skip() {
  echo "booted unit test: skipped: $*"
  exit 0
}
fail() {
  echo "booted unit test: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || skip "it needs root"
command -v systemd-nspawn >/dev/null || skip "no systemd-nspawn (package systemd-container)"
command -v debootstrap >/dev/null || skip "no debootstrap"

if [ ! -x "$image/lib/systemd/systemd" ]; then
  echo "booted unit test: making the container's Debian in $image (once)"
  rm -rf "$image.new"
  debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,curl,ca-certificates \
    bookworm "$image.new" "$mirror" >/dev/null
  mv "$image.new" "$image"
fi

scratch=$(mktemp -d /var/tmp/zelto-boot.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
cp -a "$image" "$root"
mkdir "$scratch/results"
# A machine that cannot run a container at all (no namespaces for it) is no fault of the package.
if ! systemd-nspawn --quiet --directory="$root" --register=no --keep-unit --private-network \
  /bin/true >"$scratch/probe" 2>&1; then
  skip "systemd-nspawn cannot run a container here: $(tail -1 "$scratch/probe")"
fi

# The package and what it depends on go in while there is a network: a chroot of the copy.
cp "$deb" "$root/tmp/zelto-log.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf"
chroot "$root" sh -c 'apt-get update -q >/dev/null &&
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    /tmp/zelto-log.deb >/dev/null && useradd --create-home --groups adm reader' ||
  fail "the package did not install"

# For the check of the README's TLS drop-in: a certificate, its key and a password file, each
# readable by root alone, which systemd hands to the service as credentials (kept out of
# /etc/zelto-log, which the purge would then rightly leave).
mkdir -m 0700 "$root/root/tls"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$root/root/tls/key.pem" -out "$root/root/tls/cert.pem" 2>/dev/null ||
  fail "no certificate could be made (openssl)"
printf 'admin:zelto-host:%s\n' "$(printf 'admin:zelto-host:secret' | md5sum | cut -d' ' -f1)" \
  >"$root/root/tls/htdigest"
chmod 0600 "$root/root/tls/key.pem" "$root/root/tls/cert.pem" "$root/root/tls/htdigest"

# The check runs once the system is up, writes what it found to /results and powers off.
install -m 0755 "$here/booted_unit_check.sh" "$root/usr/local/sbin/zelto-booted-check"
cat >"$root/etc/systemd/system/zelto-booted-check.service" <<'EOF'
[Unit]
Description=the booted unit test's check
After=multi-user.target zelto-host.service

[Service]
Type=oneshot
ExecStart=/usr/local/sbin/zelto-booted-check
ExecStopPost=/bin/systemctl poweroff --no-block
StandardOutput=file:/results/log
StandardError=inherit

[Install]
WantedBy=multi-user.target
EOF
ln -s /etc/systemd/system/zelto-booted-check.service \
  "$root/etc/systemd/system/multi-user.target.wants/zelto-booted-check.service"

# The container stays in the caller's unit: outside systemd there is no manager to make it one.
timeout 300 systemd-nspawn --quiet --directory="$root" --boot --register=no --keep-unit \
  --private-network --bind="$scratch/results:/results" >"$scratch/console" 2>&1 ||
  { tail -40 "$scratch/console" >&2; fail "the container did not boot and power off"; }
[ -f "$scratch/results/log" ] || { tail -40 "$scratch/console" >&2; fail "the check did not run"; }
cat "$scratch/results/log"
[ "$(cat "$scratch/results/status" 2>/dev/null)" = passed ] || fail "some checks failed"
echo "booted unit test: passed"
