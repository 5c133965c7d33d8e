#!/bin/bash
# The whole shipping chain on one machine, with faults: zelto-host writes its log files, an edge
# rsyslogd tails them and forwards by RELP to a central rsyslogd, which writes into a
# PostgreSQL cluster of its own. Every process runs from a temporary directory, listens only on
# 127.0.0.1 and ends with the test.
#   tests/shipping/chain_test.sh [ZELTO_HOST]
# ZELTO_HOST defaults to the default build's zelto-host. CHAIN_ENTRIES (default 1000) sets how
# many entries are reported, CHAIN_OUTAGE_SECONDS (default 10) how long the central node is
# away, CHAIN_BURST (default 5000) how many lines the throughput measure at the end ships, and
# CHAIN_KEEP=1 keeps the temporary directory.
#
# Scenario: entries with hostile texts; zelto-host restarted twice (each start writes another
# file); a Clear right after a batch; the central rsyslogd stopped while entries keep coming; the
# edge rsyslogd SIGKILLed while entries keep coming. Then the table must hold every entry that
# was answered 0x00000000, each once, every field as reported after the module's documented
# changes (Ctrl-Z as a space, texts cut to their room), except the lines a Clear deleted before the
# edge read them, which are counted. Lines the module's reader would refuse, written into a
# file by hand, must arrive raw and marked.
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
zelto_host=${1:-$top/build/default/framework/zelto_host/zelto-host}
entries=${CHAIN_ENTRIES:-1000}
outage=${CHAIN_OUTAGE_SECONDS:-10}
pgbin=/usr/lib/postgresql/15/bin

# What the chain needs beyond the build (nothing when it is there already). The packages may
# start system-wide services of their own; the test uses none of them.
"$top/scripts/install-deps.sh" rsyslog rsyslog-relp rsyslog-pgsql postgresql openssl
[ -x "$zelto_host" ] || { echo "chain test: no zelto-host at $zelto_host" >&2; exit 1; }
command -v rsyslogd >/dev/null || { echo "chain test: rsyslogd is not installed" >&2; exit 1; }
[ -x "$pgbin/initdb" ] || { echo "chain test: $pgbin/initdb is not installed" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zelto-chain.XXXXXX)
chmod 755 "$tmp"
log_dir=$tmp/state/root/Windows/System32/LogFiles/Zelto
mkdir -p "$log_dir" "$tmp/edge/work" "$tmp/central/work"

say() { printf 'chain test: %s\n' "$*"; }
fail() {
  printf 'chain test: FAILED: %s\n' "$*" >&2
  exit 1
}

# PostgreSQL refuses to run as root: the cluster belongs to nobody when the test is root.
as_db_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

host_pid=""
edge_pid=""
central_pid=""
intruder_pids=""
pg_started=""
stop_pid() {  # pid: SIGTERM, then SIGKILL after 20 s
  local pid=$1 i
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop_pid "$host_pid"
  stop_pid "$edge_pid"
  stop_pid "$central_pid"
  for pid in $intruder_pids; do stop_pid "$pid"; done
  [ -n "$pg_started" ] && as_db_user "$pgbin/pg_ctl" -D "$tmp/pg" -m immediate -w stop >/dev/null 2>&1
  if [ "${CHAIN_KEEP:-}" = 1 ]; then say "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

# A port on 127.0.0.1 that nothing answers on. Bounded: 100 tries.
free_port() {
  local port i
  for i in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}
wait_for_port() {  # port seconds
  local i
  for i in $(seq $(($2 * 10))); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# --- PostgreSQL -------------------------------------------------------------------------------
pg_port=$(free_port)
mkdir -p "$tmp/pg" "$tmp/pgsock"
[ "$(id -u)" -eq 0 ] && chown nobody "$tmp/pg" "$tmp/pgsock"
as_db_user "$pgbin/initdb" -D "$tmp/pg" -U postgres -E UTF8 --locale=C \
  --auth-local=trust --auth-host=scram-sha-256 >"$tmp/initdb.log" 2>&1 ||
  { cat "$tmp/initdb.log" >&2; fail "initdb"; }
cat >>"$tmp/pg/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $pg_port
unix_socket_directories = '$tmp/pgsock'
EOF
as_db_user "$pgbin/pg_ctl" -D "$tmp/pg" -l "$tmp/pg/server.log" -w -t 60 start >/dev/null ||
  { cat "$tmp/pg/server.log" >&2; fail "PostgreSQL did not start"; }
pg_started=yes
psql_as_owner() {
  "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$tmp/pgsock" -p "$pg_port" -U postgres "$@"
}
psql_as_owner -d postgres -c "CREATE DATABASE zelto TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'"
psql_as_owner -d zelto -f "$top/deploy/postgresql/zelto-schema.sql"
password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
echo "CREATE ROLE rsyslog_zelto LOGIN PASSWORD :'password';" |
  psql_as_owner -d zelto -v password="$password"
psql_as_owner -d zelto -v writer=rsyslog_zelto -f "$top/deploy/postgresql/zelto-writer.sql"
printf '127.0.0.1:%s:zelto:rsyslog_zelto:%s\n' "$pg_port" "$password" >"$tmp/central/pgpass"
chmod 600 "$tmp/central/pgpass"
sql() { psql_as_owner -d zelto -At -c "$1"; }

# --- rsyslog ----------------------------------------------------------------------------------
# A CA of the test's own and one certificate for each side, with the names the deployed files
# permit.
make_certificate() {  # side name [self-signed]
  local dir=$tmp/$1/tls
  mkdir -p "$dir"
  cp "$tmp/ca/ca.pem" "$dir/ca.pem"
  if [ -n "${3:-}" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/node.key" -out "$dir/node.pem" \
      -days 1 -subj "/CN=$2" -addext "subjectAltName=DNS:$2" 2>/dev/null
  else
    openssl req -newkey rsa:2048 -nodes -keyout "$dir/node.key" -out "$dir/node.csr" \
      -subj "/CN=$2" -addext "subjectAltName=DNS:$2" 2>/dev/null
    openssl x509 -req -in "$dir/node.csr" -CA "$tmp/ca/ca.pem" -CAkey "$tmp/ca/ca.key" \
      -CAcreateserial -days 1 -copy_extensions copy -out "$dir/node.pem" 2>/dev/null
  fi
  chmod 600 "$dir/node.key"
}
mkdir -p "$tmp/ca"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/ca/ca.key" -out "$tmp/ca/ca.pem" \
  -days 1 -subj "/CN=zelto chain test CA" 2>/dev/null
make_certificate central central.example.org
make_certificate edge edge1.edges.example.org
# Two edges the central node must not answer: a name it does not permit, signed by the CA, and
# a permitted name that the CA did not sign.
make_certificate stranger edge.elsewhere.example.net
make_certificate forger edge2.edges.example.org self-signed

relp_port=$(free_port)
write_main_config() {  # side: a main file of its own, then the deployed file adapted by sed
  cat >"$tmp/$1/main.conf" <<EOF
global(workDirectory="$tmp/$1/work")
include(file="$tmp/$1/zelto-$1.conf")
EOF
}
sed -e "s|address=\"0.0.0.0\" port=\"2514\"|address=\"127.0.0.1\" port=\"$relp_port\"|" \
  -e "s|@127.0.0.1:5432/|@127.0.0.1:$pg_port/|" -e "s|passfile=/etc/rsyslog-zelto/pgpass|passfile=$tmp/central/pgpass|" \
  -e "s|/var/log/zelto-unreadable.log|$tmp/central/unreadable.log|" \
  -e "s|/etc/rsyslog-zelto/\([a-z]*\.\)|$tmp/central/tls/\1|g" \
  "$top/deploy/rsyslog/zelto-central.conf" >"$tmp/central/zelto-central.conf"
adapt_edge() {  # side state-dir
  sed -e "s|/var/lib/zelto-log|$2|" \
    -e "s|target=\"central.example.org\" port=\"2514\"|target=\"127.0.0.1\" port=\"$relp_port\"|" \
    -e "s|/etc/rsyslog-zelto/\([a-z]*\.\)|$tmp/$1/tls/\1|g" \
    "$top/deploy/rsyslog/zelto-edge.conf" >"$tmp/$1/zelto-edge.conf"
  mkdir -p "$tmp/$1/work"
  cat >"$tmp/$1/main.conf" <<EOF
global(workDirectory="$tmp/$1/work")
include(file="$tmp/$1/zelto-edge.conf")
EOF
}
adapt_edge edge "$tmp/state"
# The adapted files must listen and connect on 127.0.0.1 only, and keep TLS.
if ! grep -q "address=\"127.0.0.1\" port=\"$relp_port\"" "$tmp/central/zelto-central.conf" ||
  ! grep -q "target=\"127.0.0.1\" port=\"$relp_port\"" "$tmp/edge/zelto-edge.conf" ||
  grep -q "0\.0\.0\.0\|/etc/rsyslog-zelto\|/var/" "$tmp/central/zelto-central.conf" \
    "$tmp/edge/zelto-edge.conf"; then
  fail "the deployed files no longer have the values this test adapts"
fi
write_main_config central
for side in central edge; do
  rsyslogd -N1 -f "$tmp/$side/main.conf" >"$tmp/$side/check.log" 2>&1 ||
    { cat "$tmp/$side/check.log" >&2; fail "the $side configuration does not load"; }
done

start_central() {
  rsyslogd -n -f "$tmp/central/main.conf" \
    -i "$tmp/central/rsyslogd.pid" >>"$tmp/central/rsyslogd.log" 2>&1 &
  central_pid=$!
  wait_for_port "$relp_port" 20 || fail "the central rsyslogd does not listen"
}
start_edge() {
  "$top/deploy/rsyslog/zelto-edge-recover" "$tmp/edge/work"
  rsyslogd -n -f "$tmp/edge/main.conf" -i "$tmp/edge/rsyslogd.pid" \
    >>"$tmp/edge/rsyslogd.log" 2>&1 &
  edge_pid=$!
}
start_central
start_edge
for side in stranger forger; do
  adapt_edge "$side" "$tmp/$side/state"
  mkdir -p "$tmp/$side/state/root/Windows/System32/LogFiles/Zelto"
  printf '"2026-01-01T00:00:00.000Z","%s","error","n-intruder"\r\n' "$side" \
    >"$tmp/$side/state/root/Windows/System32/LogFiles/Zelto/zeerror1.log"
  rsyslogd -n -f "$tmp/$side/main.conf" -i "$tmp/$side/rsyslogd.pid" \
    >>"$tmp/$side/rsyslogd.log" 2>&1 &
  intruder_pids="$intruder_pids $!"
done

# --- zelto-host -------------------------------------------------------------------------------
host_url=""
host_runs=0
start_host() {
  host_runs=$((host_runs + 1))
  local out=$tmp/host-$host_runs.out i
  "$zelto_host" --state-dir "$tmp/state" --listen 127.0.0.1:0 </dev/null >"$out" 2>&1 &
  host_pid=$!
  for i in $(seq 100); do
    host_url=$(sed -n 's|.*listening on \(http://127\.0\.0\.1:[0-9]*\)/ .*|\1|p' "$out")
    [ -n "$host_url" ] && return 0
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$out" >&2
  fail "zelto-host did not start"
}
stop_host() {
  stop_pid "$host_pid"
  host_pid=""
}

# Entries with hostile texts, one in each of eight kinds; the status holds the entry's number,
# so each row can be matched to its entry. expected.csv has what the table must hold.
type_names=(success informational warning error)
seq_next=0
reported=0
# The texts of one entry: source, status, information ("-" for none) and the information as
# the file keeps it.
make_entry() {  # number
  local n=$1 filler
  e_type=${type_names[n % 4]}
  e_status="n$n"
  e_has_info=yes
  case $((n % 8)) in
    0) e_source='quote"inside'; e_info='he said ""hi"", then "bye"' ;;
    1) e_source='a,b,c'; e_info='commas, "," and "","" and a trailing ",'"\"" ;;
    # A CR would end the line that reports it; a Ctrl-Z is the byte the writer changes.
    2) e_source='ctrl-z'; e_info=$'line one\x1aline two\x1a\x1athree' ;;
    3) e_source='Zürich'; e_info='naïve café, 日本語, ✓, ð' ;;
    4)
      printf -v filler '%*s' 3990 ''
      e_source='big'
      e_info="${filler// /x}\"\"q\"\"z"  # 4,000 bytes, quotes doubled on disk
      if [ $((n % 16)) -eq 12 ]; then
        # longer than the line holds: cut to what is left of 4,094 bytes after the other fields
        printf -v filler '%*s' 5000 ''
        printf -v e_source '%*s' 80 ''
        e_source=${e_source// /S}
        e_info=${filler// /y}
      fi
      ;;
    5) e_source='four fields'; e_has_info="" ;;
    6) e_source="sql'; --"; e_info="'); DROP TABLE zelto.entries; -- \\ \\' \\\\n \$1 %s" ;;
    7) e_source='plain'; e_info="entry $n" ;;
  esac
}
# The texts as the file and so the table keep them: Ctrl-Z as a space, the source cut to 67 bytes,
# the information to what the line has room for.
expected_texts() {
  x_source=${e_source:0:67}
  x_info=${e_info//$'\x1a'/ }
  if [ -n "$e_has_info" ]; then
    local quotes=${x_source//[^\"]/}
    local used=$((24 + ${#x_source} + ${#quotes} + ${#e_type} + ${#e_status}))
    local room=$((4094 - 14 - used))
    local escaped=${x_info//\"/\"\"}
    if [ "${#escaped}" -gt "$room" ]; then x_info=${x_info:0:room}; fi
  fi
}
csv() { printf '"%s"' "${1//\"/\"\"}"; }
post_batch() {  # count label
  local count=$1 label=$2 body=$tmp/body.txt answers=$tmp/answers.txt i
  : >"$body"
  for ((i = 0; i < count; i++)); do
    make_entry "$seq_next"
    if [ -n "$e_has_info" ]; then
      printf '%s\t%s\t%s\t%s\n' "$e_type" "$e_source" "$e_status" "$e_info" >>"$body"
    else
      printf '%s\t%s\t%s\n' "$e_type" "$e_source" "$e_status" >>"$body"
    fi
    expected_texts
    {
      printf '%s,%s,%s,%s,%s,' "$seq_next" "$label" "$e_type" "$(csv "$x_source")" "$e_status"
      if [ -n "$e_has_info" ]; then csv "$x_info"; fi
      printf '\n'
    } >>"$tmp/expected.csv"
    seq_next=$((seq_next + 1))
  done
  LC_ALL=C curl -sS --max-time 60 --data-binary @"$body" "$host_url/entries" >"$answers"
  local taken
  taken=$(grep -c '^0x00000000$' "$answers" || true)
  [ "$taken" -eq "$count" ] || { head -5 "$answers" >&2; fail "$label: $taken of $count taken"; }
  reported=$((reported + taken))
}

LC_ALL=C.UTF-8
export LC_ALL
: >"$tmp/expected.csv"
chunk=$((entries / 10))
[ "$chunk" -ge 16 ] || chunk=16

say "PostgreSQL on 127.0.0.1:$pg_port, RELP on 127.0.0.1:$relp_port, $((chunk * 10)) entries"
start_host
post_batch "$chunk" run1
post_batch "$chunk" run1
stop_host
start_host
# The Clear empties the whole file: the lines of both batches before it may be lost.
post_batch "$chunk" cleared
# The Clear comes right after a batch: those of its lines the edge had not read yet are lost,
# and counted.
post_batch "$chunk" cleared
curl -sS --max-time 30 "$host_url/zelto-log?x=Clear" >"$tmp/clear.txt"
post_batch "$chunk" run2

say "central rsyslogd away for ${outage} s"
stop_pid "$central_pid"
central_pid=""
outage_end=$((SECONDS + outage))
post_batch "$((chunk / 2))" outage
sleep "$((outage / 2))"
post_batch "$((chunk - chunk / 2))" outage
while [ "$SECONDS" -lt "$outage_end" ]; do sleep 0.2; done
start_central

say "edge rsyslogd SIGKILLed"
sleep 1
kill -KILL "$edge_pid"
wait "$edge_pid" 2>/dev/null || true
post_batch "$chunk" edge-down
sleep 1
start_edge
post_batch "$chunk" run2

stop_host
start_host
post_batch "$chunk" run3
post_batch "$chunk" run3
stop_host

# Lines the module's reader would refuse, added to the first run's file by hand: one of no
# known shape and one too long.
printf -v filler '%*s' 5000 ''
{
  printf 'not a line of the module\r\n'
  printf '"2026-01-01T00:00:00.000Z","long","error","n-long","%s"\r\n' "${filler// /z}"
} >>"$log_dir/zeerror1.log"

# --- The table --------------------------------------------------------------------------------
# Every line now in the files, with its offset.
: >"$tmp/lines.csv"
for file in "$log_dir"/zeerror*.log; do
  LC_ALL=C awk -v name="$(basename "$file")" '{
    line = $0; gsub(/"/, "\"\"", line)
    printf "%s,%d,\"%s\"\n", name, offset, line
    offset += length($0) + 1
  }' "$file" >>"$tmp/lines.csv"
done
in_files=$(($(wc -l <"$tmp/lines.csv") - 2))

psql_as_owner -d zelto <<EOF
CREATE SCHEMA chain;
CREATE TABLE chain.expected (seq int, batch text, type text, source text, status text,
                             information text);
CREATE TABLE chain.lines (file_name text, byte_offset bigint, raw_line text);
\copy chain.expected FROM '$tmp/expected.csv' WITH (FORMAT csv)
\copy chain.lines FROM '$tmp/lines.csv' WITH (FORMAT csv)
EOF
cleared_lines=$(sql "SELECT count(*) FROM chain.expected WHERE batch = 'cleared'")
in_files=$((in_files + cleared_lines))

# Wait until every line of the files is in the table; bounded at 120 s.
want=$(sql "SELECT count(*) FROM chain.lines")
for i in $(seq 240); do
  have=$(sql "SELECT count(*) FROM chain.lines l WHERE EXISTS (SELECT 1 FROM zelto.entries e
              WHERE e.file_name = l.file_name AND e.byte_offset = l.byte_offset
                AND e.raw_line = l.raw_line)")
  [ "$have" -eq "$want" ] && break
  sleep 0.5
done
# A little longer, so that late redeliveries would show as duplicates.
sleep 2

in_table=$(sql "SELECT count(*) FROM zelto.entries WHERE parsed = 'yes'")
duplicates=$(sql "SELECT coalesce(sum(c - 1), 0) FROM (SELECT count(*) AS c FROM zelto.entries
                  WHERE parsed = 'yes' GROUP BY status) s")
redeliveries=$(sql "SELECT coalesce(sum(redeliveries), 0) FROM zelto.entries")
missing_sql="FROM chain.expected x WHERE NOT EXISTS (SELECT 1 FROM zelto.entries e
             WHERE e.parsed = 'yes' AND e.status = x.status)"
lost_to_clear=$(sql "SELECT count(*) $missing_sql AND x.batch = 'cleared'")
lost=$(sql "SELECT count(*) $missing_sql AND x.batch <> 'cleared'")
# A row whose fields are not the reported texts, or whose fields do not make its raw line again.
differing=$(sql "SELECT count(*) FROM chain.expected x JOIN zelto.entries e ON e.status = x.status
  WHERE e.source IS DISTINCT FROM x.source OR e.type IS DISTINCT FROM x.type
     OR e.information IS DISTINCT FROM x.information
     OR e.field_count IS DISTINCT FROM (CASE WHEN x.information IS NULL THEN 4 ELSE 5 END)
     OR e.entry_time IS DISTINCT FROM e.time_text::timestamptz
     OR e.entry_time NOT BETWEEN now() - interval '1 hour' AND now()
     OR e.raw_line IS DISTINCT FROM '\"' || replace(e.time_text, '\"', '\"\"') || '\",\"'
        || replace(e.source, '\"', '\"\"') || '\",\"' || e.type || '\",\"' || e.status || '\"'
        || coalesce(',\"' || replace(e.information, '\"', '\"\"') || '\"', '') || E'\\r'")
unmatched_lines=$(sql "SELECT count(*) FROM chain.lines l WHERE (SELECT count(*) FROM zelto.entries e
  WHERE e.file_name = l.file_name AND e.byte_offset = l.byte_offset AND e.raw_line = l.raw_line) <> 1")
raw_rows=$(sql "SELECT string_agg(parsed, ',' ORDER BY byte_offset) FROM zelto.entries
                WHERE parsed <> 'yes'")
unknown_rows=$(sql "SELECT count(*) FROM zelto.entries e WHERE e.parsed = 'yes'
  AND NOT EXISTS (SELECT 1 FROM chain.expected x WHERE x.status = e.status)")
intruders=$(sql "SELECT count(*) FROM zelto.entries WHERE status = 'n-intruder'")
intruder_tries=$(cat "$tmp/stranger/rsyslogd.log" "$tmp/forger/rsyslogd.log" |
  grep -c 'TLS record reception failed' || true)
# The views: three starts of zelto-host and the Clear make four runs, each entry in the run of
# its batch; the last hour's errors are the reported errors.
runs=$(sql "SELECT count(DISTINCT (host, file_name, run_started)) FROM zelto.runs
            WHERE status LIKE 'n%'")
runs_astray=$(sql "SELECT count(*) FROM zelto.runs r JOIN chain.expected x ON x.status = r.status
  WHERE r.run_started IS NULL OR EXISTS (SELECT 1 FROM zelto.runs o
    JOIN chain.expected y ON y.status = o.status
    WHERE o.file_name = r.file_name AND o.run_started = r.run_started
      AND (y.batch IN ('cleared', 'run1', 'run3')) <> (x.batch IN ('cleared', 'run1', 'run3')))")
errors_missing=$(sql "SELECT count(*) FROM chain.expected x WHERE x.type = 'error'
  AND x.batch <> 'cleared' AND NOT EXISTS (SELECT 1 FROM zelto.recent_errors r
  WHERE r.status = x.status)")

say "reported $reported, in files $in_files (of them $cleared_lines deleted by the Clear)," \
  "in the table $in_table, duplicates $duplicates, lost $lost, lost to the Clear $lost_to_clear"
say "redeliveries absorbed by the key $redeliveries, rows differing from the report $differing," \
  "file lines without exactly one row $unmatched_lines, unknown rows $unknown_rows," \
  "raw lines marked: $raw_rows, runs $runs, rows from edges without a permitted certificate" \
  "$intruders ($intruder_tries refusals logged)"

[ "$reported" -eq "$((chunk * 10))" ] || fail "reported $reported"
[ "$duplicates" -eq 0 ] || fail "$duplicates duplicates"
[ "$lost" -eq 0 ] || fail "$lost entries lost"
[ "$differing" -eq 0 ] || fail "$differing rows differ from what was reported"
[ "$unmatched_lines" -eq 0 ] || fail "$unmatched_lines file lines without exactly one row"
[ "$unknown_rows" -eq 0 ] || fail "$unknown_rows rows that no entry made"
[ "$intruders" -eq 0 ] || fail "$intruders rows from edges without a permitted certificate"
[ "$intruder_tries" -gt 0 ] || fail "the edges without a permitted certificate never tried"
[ "$raw_rows" = "malformed,too long" ] || fail "raw lines marked '$raw_rows'"
[ "$in_table" -eq "$((reported - lost_to_clear))" ] || fail "in the table $in_table"
if [ "$runs" -ne 4 ] || [ "$runs_astray" -ne 0 ]; then fail "runs $runs, $runs_astray astray"; fi
[ "$errors_missing" -eq 0 ] || fail "$errors_missing errors missing from zelto.recent_errors"

# Throughput: CHAIN_BURST lines of about 150 bytes appear at once in a file of their own, and
# the time until the last of them is in the table gives entries per second through one edge
# and one central node. Then the central node alone: while it is stopped, the edge reads a
# second burst into its queue; from the first of its rows to the last is its rate in draining
# a backlog. Each bounded at 300 s.
write_burst() {  # file source
  LC_ALL=C awk -v n="$burst" -v source="$2" 'BEGIN {
    for (i = 0; i < n; i++)
      printf "\"2026-01-01T00:00:00.000Z\",\"%s\",\"informational\",\"b%d\",\"%s\"\r\n",
             source, i, "a burst entry of the throughput measure, about as long as an everyday entry"
  }' >"$log_dir/$1"
}
time_until_stored() {  # source started: waits, then says how long it took and at what rate
  local i stored=0 ended
  for i in $(seq 1500); do
    stored=$(sql "SELECT count(*) FROM zelto.entries WHERE source = '$1'")
    [ "$stored" -ge "$burst" ] && break
    sleep 0.2
  done
  ended=$(date +%s.%N)
  [ "$stored" -eq "$burst" ] || fail "$1: $stored of $burst lines in the table"
  awk -v a="$2" -v b="$ended" -v n="$burst" \
    'BEGIN { printf "%.2f s, %.0f entries/s", b - a, n / (b - a) }'
}
burst=${CHAIN_BURST:-5000}
if [ "$burst" -gt 0 ]; then
  started=$(date +%s.%N)
  write_burst zeerror9.log burst
  say "throughput: $burst lines from the file into the table in" \
    "$(time_until_stored burst "$started")"
  stop_pid "$central_pid"
  central_pid=""
  write_burst zeerror8.log backlog
  # Time for the edge to read it all: it reads far faster than 1,000 lines a second.
  sleep $((3 + burst / 1000))
  started=$(date +%s.%N)
  start_central
  time_until_stored backlog "$started" >/dev/null
  # From the first row to the last, leaving out the edge's wait before it reconnects.
  say "throughput: the central node drained a backlog of $burst lines at" \
    "$(sql "SELECT round(($burst - 1) / extract(epoch FROM max(stored_at) - min(stored_at)))
            FROM zelto.entries WHERE source = 'backlog'") entries/s"
fi

stop_pid "$edge_pid"
edge_pid=""
"$top/deploy/rsyslog/zelto-edge-recover" "$tmp/edge/work" --stopped
stop_pid "$central_pid"
central_pid=""
say "passed"
