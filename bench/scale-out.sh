#!/usr/bin/env bash
# Several servers behind nginx, on one machine: a PostgreSQL primary and two hot standbys
# streaming from it, one "serve" per database, and nginx spreading the clients over the three
# while demo-score writes to the primary. Measures the spectators' phones (bench/phones.py) and
# wrk through nginx, one instance alone for comparison, and how far the standbys' replay stayed
# behind the primary; and a page's change stream through nginx beside one straight to the server
# (events arrive unbuffered, comment lines keep it open past the proxy's read timeout).
# Writes its section of bench/RESULTS.md (about 2 minutes).
#   bench/scale-out.sh
# Environment: BUILD_DIR (default build-release), GYMNASTS (1000), DURATION (wrk seconds, 10), PHONES (2000),
# PHONES_DURATION (20), SCORE_RATE (routines/s, 10), STREAM_SECONDS (45: beyond nginx's 30 s read
# timeout), RESULTS (file to write).
# Everything runs on 127.0.0.1; every process the script starts is stopped when it ends.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-release}
RESULTS=${RESULTS:-$ROOT/bench/RESULTS.md}
GYMNASTS=${GYMNASTS:-1000}
DURATION=${DURATION:-10}
PHONES=${PHONES:-2000}; PHONES_INTERVAL=4; PHONES_DURATION=${PHONES_DURATION:-20}
SOURCES=250  # the phones' own loopback addresses (127.1.0.x): nginx keeps each address on one server
SCORE_RATE=${SCORE_RATE:-10}
THREADS=2; CONNECTIONS=50
TITLE='[Women - Vault][Events]'  # the page asked for: meet 1's first apparatus page, as in bench/run.sh
LIVE_TITLE='[Women - AA Day 2][Events]'  # the change stream's page: the session being scored changes it
STREAM_SECONDS=${STREAM_SECONDS:-45}
MEET=1
. "$ROOT/bench/lib.sh"

[ $# = 0 ] || { echo "usage: $0 (settings through the environment, see the script's head)" >&2; exit 2; }
require_tools wrk nginx curl python3
work_dir scale

build_release galvora-live
GL=$BUILD/bin/galvora-live

# --- the primary, the demo meet, two standbys ---------------------------------------------------
log "primary and demo meet of $GYMNASTS gymnasts"
pg_start "$WORK/primary"
demo_database pg galvora "$GYMNASTS" "$WORK/pages.txt"
PRIMARY_DB=$(pg_uri galvora)
DBS=("$PRIMARY_DB")
for s in 1 2; do
  log "standby $s: base backup and streaming"
  pg_standby "$WORK/primary" "$WORK/standby$s"
  DBS+=("$(cat "$WORK/standby$s/conninfo") dbname=galvora")
  SLOT[$s]=$(sql "${DBS[$s]}" "show primary_slot_name")
done
wait_replayed() {  # until both standbys have replayed what the primary has written
  local lsn s i
  lsn=$(sql "$PRIMARY_DB" "select pg_current_wal_lsn()")
  for s in 1 2; do
    for i in $(seq 1 300); do
      [ "$(sql "${DBS[$s]}" "select pg_last_wal_replay_lsn() >= '$lsn'")" = t ] && break
      sleep 0.1
    done
  done
}
wait_replayed

PAGE=$(queue_page "$WORK/pages.txt" "$TITLE")
LIVE_PAGE=$(queue_page "$WORK/pages.txt" "$LIVE_TITLE")

# --- one serve per database ---------------------------------------------------------------------
PORTS=()
for i in 0 1 2; do
  serve_start "$(free_port)" "$WORK/serve$i.log" "/?p=-1" --db "${DBS[$i]}" --queue "$WORK/pages.txt" --meet "$MEET"
  PORTS+=("$SERVER_PORT")
done
NAMES=([0]=primary [1]=standby1 [2]=standby2)

# The same page from the three once replay has caught up.
for i in 0 1 2; do curl -sf -o "$WORK/page$i.html" "http://127.0.0.1:${PORTS[$i]}/?p=$PAGE"; done
SAME=yes
cmp -s "$WORK/page0.html" "$WORK/page1.html" && cmp -s "$WORK/page0.html" "$WORK/page2.html" || SAME=no

# --- nginx --------------------------------------------------------------------------------------
ng=$WORK/nginx
NGINX_PORT=$(free_port)
WRK_PORT=$(free_port)
STREAM_PORT=$(free_port)
servers=""
for port in "${PORTS[@]}"; do servers+="    server 127.0.0.1:$port;"$'\n'; done
location='
    location = / {
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $host;
      gzip off;
      proxy_read_timeout 30s;'
nginx_conf "$ng" 8192 "worker_rlimit_nofile 16384;" "  log_format upstream '\$server_port \$upstream_addr \$status';
  access_log $ng/logs/upstream.log upstream buffer=256k flush=1s;
  # As in production: each client address stays on one server.
  upstream galvora_live {
    hash \$remote_addr consistent;
$servers    keepalive 32;
  }
  # For wrk only: its connections all come from 127.0.0.1, so they are spread by their port
  # (each wrk connection is kept for the whole run, so it too stays on one server).
  upstream galvora_live_by_connection {
    hash \$remote_addr\$remote_port consistent;
$servers    keepalive 32;
  }
  server {
    listen 127.0.0.1:$NGINX_PORT;$location
      proxy_pass http://galvora_live;
    }
  }
  server {
    listen 127.0.0.1:$WRK_PORT;$location
      proxy_pass http://galvora_live_by_connection;
    }
  }
  # For the change stream beside a direct one: the same location, the primary's server alone.
  upstream galvora_primary {
    server 127.0.0.1:${PORTS[0]};
    keepalive 32;
  }
  server {
    listen 127.0.0.1:$STREAM_PORT;$location
      proxy_pass http://galvora_primary;
    }
  }"
chmod -R a+rwX "$ng"
nginx_start "$ng"
wait_http "http://127.0.0.1:$NGINX_PORT/?p=$PAGE" || { cat "$ng/logs/error.log" >&2; exit 1; }

# --- load ---------------------------------------------------------------------------------------
"$GL" demo-score --db "$PRIMARY_DB" --rate "$SCORE_RATE" >"$WORK/score.log" 2>&1 &
SCORER=$!
PIDS+=("$SCORER")
# The standbys' replay lag as the primary sees it, five times a second, on one session.
printf '%s\n\\watch 0.2\n' "select extract(epoch from clock_timestamp()), s.slot_name,
    coalesce(extract(epoch from r.replay_lag) * 1000, 0), pg_wal_lsn_diff(pg_current_wal_lsn(), r.replay_lsn)
  from pg_stat_replication r join pg_replication_slots s on s.active_pid = r.pid" >"$WORK/lag.sql"
stdbuf -oL "$PGBIN/psql" -X -q -A -t -F ' ' "$PRIMARY_DB" <"$WORK/lag.sql" >"$WORK/lag.tsv" 2>"$WORK/lag.err" &
PIDS+=("$!")
sleep 1

# A change stream through nginx and one straight to the same server, all through the load.
STREAM_LOAD_BEFORE=$(load)
log "a change stream of page $LIVE_PAGE through nginx beside a direct one, $STREAM_SECONDS s"
python3 "$ROOT/bench/push.py" through "$STREAM_PORT" "${PORTS[0]}" --page "$LIVE_PAGE" --seconds "$STREAM_SECONDS" \
  >"$WORK/through.txt" 2>"$WORK/through.err" &
THROUGH=$!
PIDS+=("$THROUGH")

phase() { echo "$1 $(date +%s.%N)" >>"$WORK/phases"; }
: >"$WORK/phases"
phase phones
log "$PHONES phones from $SOURCES addresses through nginx, each every $PHONES_INTERVAL s, for $PHONES_DURATION s"
PHONES_RESULT=$(python3 "$ROOT/bench/phones.py" 127.0.0.1 "$NGINX_PORT" "$PHONES" "$PHONES_INTERVAL" \
                "$PHONES_DURATION" "/?p=$PAGE" "$SOURCES")
phase wrk
log "wrk through nginx, $CONNECTIONS connections, $DURATION s"
WRK_NGINX=$(wrk_measure "http://127.0.0.1:$WRK_PORT/?p=$PAGE")
phase single
log "wrk on the first standby's server alone, $CONNECTIONS connections, $DURATION s"
WRK_SINGLE=$(wrk_measure "http://127.0.0.1:${PORTS[1]}/?p=$PAGE")
phase end
wait "$THROUGH" || { cat "$WORK/through.err" >&2; exit 1; }
STREAM_LOAD_AFTER=$(load)
kill -TERM "$SCORER" 2>/dev/null || true
wait "$SCORER" 2>/dev/null || true
SCORED=$(awk '/routines scored/ {n = $1} END {print n + 0}' "$WORK/score.log")
kill -HUP "$(cat "$ng/nginx.pid")" 2>/dev/null || true  # flushes the access log
sleep 1

# --- report -------------------------------------------------------------------------------------
# Answers per server, from nginx's log (the phones' port, then wrk's).
spread() {  # LISTEN_PORT
  local counts="" i n
  for i in 0 1 2; do
    n=$(awk -v lp="$1" -v up="127.0.0.1:${PORTS[$i]}" '$1 == lp && $2 == up' "$ng/logs/upstream.log" | wc -l)
    counts+="${counts:+ / }${NAMES[$i]} $n"
  done
  echo "$counts"
}
PHONES_SPREAD=$(spread "$NGINX_PORT")
WRK_SPREAD=$(spread "$WRK_PORT")
lag_row() {  # SLOT -> "median p99 max ms, max bytes"
  awk -v slot="$1" '$2 == slot { print $3, $4 }' "$WORK/lag.tsv" | sort -n | awk '
    { ms[NR] = $1; if ($2 > bytes) bytes = $2 }
    END {
      if (NR == 0) { print "no samples"; exit }
      p99 = int(NR * 0.99); if (p99 < 1) p99 = 1
      printf "%.1f | %.1f | %.1f | %d", ms[int((NR + 1) / 2)], ms[p99], ms[NR], bytes
    }'
}
read -r p_rate p_expected p_p50 p_p99 p_max p_errors <<<"$PHONES_RESULT"
read -r n_rps n_p50 n_p99 n_bad n_err <<<"$WRK_NGINX"
read -r s_rps s_p50 s_p99 s_bad s_err <<<"$WRK_SINGLE"
COMMIT=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
read -r t_proxied t_direct t_matched t_median t_max t_comments t_reconnects t_head <"$WORK/through.txt"

cat >"$WORK/section.md" <<EOF
## Several servers behind nginx (bench/scale-out.sh, $(date -u '+%Y-%m-%d %H:%M') UTC, commit $COMMIT)

One machine ($(nproc) cores, load average before the run $(cut -d' ' -f1-3 /proc/loadavg)): a PostgreSQL 15 primary and two
hot standbys streaming from it (base backup with \`pg_basebackup -R\`, replication slots), one
\`serve\` per database, nginx in front (\`hash \$remote_addr consistent;\`, keep-alive 32 to each server),
demo meet of $GYMNASTS gymnasts, \`demo-score\` writing $SCORE_RATE routines/s to the primary all along
($SCORED routines scored). The page is meet $MEET's first apparatus page. Pages from the primary and
both standbys byte-identical once replay had caught up: $SAME.

| load through nginx | answers/s | p50 ms | p99 ms | errors | answers per server |
|---|---|---|---|---|---|
| $PHONES phones from $SOURCES addresses, each every $PHONES_INTERVAL s, gzip, $PHONES_DURATION s | $p_rate of $p_expected | $p_p50 | $p_p99 | $p_errors | $PHONES_SPREAD |
| wrk, $CONNECTIONS connections, $DURATION s (spread by connection) | $n_rps | $n_p50 | $n_p99 | $((n_bad + n_err)) | $WRK_SPREAD |
| wrk, $CONNECTIONS connections, $DURATION s, first standby's server alone (no nginx) | $s_rps | $s_p50 | $s_p99 | $((s_bad + s_err)) | |

Reading the figures: everything above shares this machine's $(nproc) cores (three databases, three
servers, nginx, the load generators and \`demo-score\`), so the answers/s through nginx show that the
setup spreads the clients and keeps each on its server, not what three machines carry: on machines of
their own each server carries at least what one server carries here alone (the last row, which still
shares the cores with the databases).

Replay lag of the standbys as the primary reports it (\`pg_stat_replication.replay_lag\`, sampled
five times a second during the whole load): a standby's server shows every commit it has replayed
at the next request, so this is how far behind the primary its pages were.

| standby | median ms | p99 ms | max ms | most WAL bytes not yet replayed |
|---|---|---|---|---|
| standby 1 | $(lag_row "${SLOT[1]}") |
| standby 2 | $(lag_row "${SLOT[2]}") |

A page's change stream (\`/?p=$LIVE_PAGE&events\`, a page of the session being scored) through nginx
with the location above (the README's), beside a direct stream to the same server, for $STREAM_SECONDS s
while the load above ran (load average $STREAM_LOAD_BEFORE before, $STREAM_LOAD_AFTER after):

| events through nginx | events direct | matched by tag | later than direct: median ms (below 0: read first) | max ms | comment lines through nginx | reconnections | head through nginx |
|---:|---:|---:|---:|---:|---:|---:|---|
| $t_proxied | $t_direct | $t_matched | $t_median | $t_max | $t_comments | $t_reconnects | $t_head |

The stream stays open past nginx's \`proxy_read_timeout 30s\` (the comment lines, every 25 s, are
what nginx reads meanwhile), and its events are not held in nginx's buffers: the server answers
streams with \`X-Accel-Buffering: no\` and sends them plain (head "ok": \`text/event-stream\`, no
Content-Encoding).

Why each phone stays on one server: the standbys replay the primary's changes at slightly different
moments, so a phone sent to another server at its next refresh could get a page older than the one
it already shows. With the address hash a phone moves only when its server stops answering.
EOF
cat "$WORK/section.md"

# The section replaces the previous one of this script, above bench/run.sh's own part.
BEGIN='<!-- bench/scale-out.sh section -->'
END='<!-- end of bench/scale-out.sh section -->'
RUN_MARKER='<!-- bench/run.sh writes below this line -->'
[ -f "$RESULTS" ] || printf '# Benchmark results\n\n%s\n' "$RUN_MARKER" >"$RESULTS"
python3 - "$RESULTS" "$WORK/section.md" "$BEGIN" "$END" "$RUN_MARKER" <<'PY'
import sys
path, section_file, begin, end, marker = sys.argv[1:]
text = open(path).read()
block = f"{begin}\n{open(section_file).read().rstrip()}\n{end}\n"
if begin in text and end in text:
    head, rest = text.split(begin, 1)
    text = head + block + rest.split(end, 1)[1].lstrip("\n")
elif marker in text:
    head, rest = text.split(marker, 1)
    text = head + block + "\n" + marker + rest
else:
    text = text.rstrip("\n") + "\n\n" + block
open(path, "w").write(text)
PY
log "written to $RESULTS"
