#!/bin/sh
# Inside the booted container (booted_unit_test.sh): checks zelto-host.service as an operator
# would, prints one line per check, and writes "passed" or "failed" to /results/status.
set -u
unit=zelto-host
url=http://127.0.0.1:8080
logs=/var/lib/zelto-log/root/Windows/System32/LogFiles/Zelto
failed=0
pass() { echo "ok: $*"; }
miss() {
  echo "FAILED: $*"
  failed=1
}
# Active within 10 s of boot.
active_within() {
  for _ in $(seq 100); do
    [ "$(systemctl is-active "$unit")" = active ] && return 0
    sleep 0.1
  done
  return 1
}

if active_within; then pass "the unit is active after boot"; else miss "the unit is not active"; fi
type=$(systemctl show --property=Type --value "$unit")
[ "$type" = notify ] && pass "Type=notify" || miss "the unit is Type=$type"
[ "$(stat -c %U "$logs")" = zelto-log ] && pass "the log files' owner is zelto-log" ||
  miss "the log directory belongs to $(stat -c %U "$logs")"

answer=$(printf 'error\tbooted\tan entry from the booted test\n' | curl -sS --data-binary @- "$url/entries")
[ "$answer" = 0x00000000 ] && pass "an entry is taken" || miss "POST /entries answered: $answer"
if runuser -u reader -- grep -q 'an entry from the booted test' "$logs/zeerror1.log"; then
  pass "a member of adm reads the log file"
else
  miss "a member of adm cannot read $logs/zeerror1.log: $(ls -la "$logs")"
fi
if runuser -u reader -- sh -c "echo x >> '$logs/zeerror1.log'" 2>/dev/null; then
  miss "a member of adm can write the log file"
else
  pass "a member of adm cannot write the log file"
fi
if runuser -u nobody -- cat "$logs/zeerror1.log" >/dev/null 2>&1; then
  miss "a user outside adm reads the log file"
else
  pass "a user outside adm cannot read the log file"
fi

# A typo in the configuration: the start is refused, at priority err, and not retried.
cp /etc/zelto-log/config.ini /tmp/config.ini
sed -i 's/^Log-Success/Log-Sucess/' /etc/zelto-log/config.ini
systemctl restart "$unit" 2>/dev/null
sleep 1
if journalctl -u "$unit" -p err -o cat | grep -q 'unknown key Log-Sucess'; then
  pass "journalctl -p err shows the refused start"
else
  miss "journalctl -p err does not show the typo: $(journalctl -u "$unit" -o cat | tail -5)"
fi
if journalctl -u "$unit" -p err -o cat | grep -q 'DLL_PROCESS_ATTACH'; then
  miss "the module's trace is at priority err or above"
fi
cp /tmp/config.ini /etc/zelto-log/config.ini
systemctl reset-failed "$unit"
systemctl start "$unit"
active_within && pass "the unit starts again once the typo is mended" || miss "no start after the mend"

# The README's drop-in for TLS and a password file, handed over as credentials.
mkdir -p /etc/systemd/system/zelto-host.service.d
cat >/etc/systemd/system/zelto-host.service.d/tls.conf <<'DROPIN'
[Service]
LoadCredential=htdigest:/root/tls/htdigest
LoadCredential=tls-cert:/root/tls/cert.pem
LoadCredential=tls-key:/root/tls/key.pem
ExecStart=
ExecStart=/usr/bin/zelto-host --listen 127.0.0.1:8443 --state-dir /var/lib/zelto-log --config /etc/zelto-log/config.ini --password-file %d/htdigest --tls-cert %d/tls-cert --tls-key %d/tls-key
DROPIN
systemctl daemon-reload
systemctl restart "$unit"
active_within || miss "no start with TLS: $(journalctl -u "$unit" -o cat | tail -3)"
code=$(curl -s -o /dev/null -w '%{http_code}' --cacert /root/tls/cert.pem --digest \
  -u admin:secret https://127.0.0.1:8443/zelto-log)
[ "$code" = 200 ] && pass "HTTPS with digest credentials through the drop-in" ||
  miss "HTTPS through the drop-in answered $code"
rm -r /etc/systemd/system/zelto-host.service.d
systemctl daemon-reload
systemctl restart "$unit"
active_within || miss "no start after the drop-in went"

# A stop with a follower waiting ends at once.
newer=$(curl -sS "$url/zelto-log?x=Enum&path=current&format=json&max=1" |
  sed -n 's/.*"newer":"\([^"]*\)".*/\1/p')
curl -sS -o /tmp/follower "$url/zelto-log?x=Enum&path=current&format=json&from=$newer&wait=60" &
follower=$!
sleep 0.5
started=$(date +%s%N)
systemctl stop "$unit"
took=$((($(date +%s%N) - started) / 1000000))
wait "$follower"
[ "$took" -lt 2000 ] && pass "systemctl stop took $took ms with a follower" ||
  miss "systemctl stop took $took ms"
grep -q '"status":"0"' /tmp/follower && pass "the follower got its page" ||
  miss "the follower got: $(cat /tmp/follower)"

echo "systemd-analyze security: $(systemd-analyze security "$unit" 2>/dev/null | tail -1)"

# A purge says what it deletes and leaves nothing.
purge=$(DEBIAN_FRONTEND=noninteractive apt-get purge -y -q zelto-log 2>&1)
echo "$purge" | grep -q 'deleting /var/lib/zelto-log' && pass "the purge says what it deletes" ||
  miss "the purge said: $purge"
for left in /var/lib/zelto-log /var/lib/private /etc/zelto-log /lib/systemd/system/zelto-host.service; do
  [ -e "$left" ] && miss "$left is left after the purge"
done
getent passwd zelto-log >/dev/null && miss "the user zelto-log is left after the purge"
[ "$failed" -eq 0 ] && pass "nothing is left after the purge"

[ "$failed" -eq 0 ] && echo passed >/results/status || echo failed >/results/status
