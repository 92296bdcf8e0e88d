#!/usr/bin/env bash
# Pages told of changes against pages that poll, on one `serve` of a demo meet, on SQLite and
# PostgreSQL: CLIENTS open pages (spread over the queue's pages) hold a change stream each while
# the demo's live scoring commits SCORE_RATE routines/s for SCORING seconds, then nothing changes
# for QUIET seconds; the same again with the pages polling every POLL_INTERVAL s (conditional GETs,
# as the page script without streams). Then HOLD streams held open for the server's memory.
# Each event (or answer) is set against the commit that changed its page: the same commits are
# replayed afterwards on a copy of the database, noting every page's tag after each.
# Prints a Markdown section (load average beside each figure); about 8 minutes on a busy 2-core machine.
#   bench/push.sh   environment: BUILD_DIR (default build-release), BACKENDS (sqlite pg), GYMNASTS (1000),
#                   CLIENTS (2000), HOLD (10000), SCORE_RATE (10), SCORING (20), QUIET (30), POLL_INTERVAL (5),
#                   MODES (streams poll), PAGES (the pages open, as 0,1,...; default every page of the queue)
# Everything runs on 127.0.0.1; every process the script starts is stopped when it ends.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-release}
BACKENDS=${BACKENDS:-sqlite pg}
GYMNASTS=${GYMNASTS:-1000}
CLIENTS=${CLIENTS:-2000}
HOLD=${HOLD:-10000}
SCORE_RATE=${SCORE_RATE:-10}
SCORING=${SCORING:-20}
QUIET=${QUIET:-30}
POLL_INTERVAL=${POLL_INTERVAL:-5}
MODES=${MODES:-streams poll}
FILES=$(( (HOLD > CLIENTS ? HOLD : CLIENTS) + 4000 ))  # open-file limit of the server and of the clients
GL=$BUILD/bin/galvora-live
SCORER=$BUILD/bench/galvora-push-scorer
PGBIN=/usr/lib/postgresql/15/bin

[ $# = 0 ] || { echo "usage: $0 (settings through the environment, see the script's head)" >&2; exit 2; }
if [ ! -x "$GL" ] || [ ! -x "$SCORER" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGALVORA_BENCH=ON -DGALVORA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target galvora-live galvora-push-scorer -j "$(nproc)" >/dev/null
fi
ulimit -n "$FILES" || { echo "cannot raise the open-file limit to $FILES" >&2; exit 1; }

WORK=$(mktemp -d /tmp/galvora-push.XXXXXX)
chmod 755 "$WORK"
SERVER_PID=
PG_STARTED=0
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill -TERM "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  if [ "$PG_STARTED" = 1 ]; then "$ROOT/scripts/test-pg.sh" stop "$WORK/pg" >/dev/null 2>&1 || true; fi
  if [ -n "${KEEP:-}" ]; then echo "kept $WORK" >&2; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
log() { printf '%s  %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
load() { cut -d' ' -f1 /proc/loadavg; }

PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
start_server() {  # URI
  "$GL" serve --db "$1" --queue "$WORK/pages.txt" --port "$PORT" --bind 127.0.0.1 --meet 1 >"$WORK/serve.log" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 100); do curl -fsS -o /dev/null "http://127.0.0.1:$PORT/?p=0" 2>/dev/null && return; sleep 0.1; done
  cat "$WORK/serve.log" >&2; exit 1
}
stop_server() { kill -TERM "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=; }

if [[ " $BACKENDS " == *" pg "* ]]; then
  "$ROOT/scripts/test-pg.sh" start "$WORK/pg" >/dev/null
  PG_STARTED=1
  PGCONN=$(cat "$WORK/pg/conninfo")
fi
psql_admin() { "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 "$PGCONN" -c "$1" >/dev/null; }
copy_database() {  # backend NAME -> URI of a copy of the demo database
  if [ "$1" = sqlite ]; then cp "$WORK/demo.sqlite" "$WORK/$2.sqlite"; echo "$WORK/$2.sqlite"
  else psql_admin "create database $2 template demo"; echo "${PGCONN/dbname=postgres/dbname=$2}"; fi
}
drop_database() {  # backend URI
  if [ "$1" = sqlite ]; then rm -f "$2" "$2-wal" "$2-shm"; else psql_admin "drop database if exists ${2##*dbname=}"; fi
}

ROWS=()
run_backend() {  # backend
  local backend=$1 name uri mode out l1 l2 k q
  name=$([ "$backend" = pg ] && echo PostgreSQL || echo SQLite)
  log "$backend: demo meet of $GYMNASTS gymnasts"
  if [ "$backend" = sqlite ]; then
    "$GL" demo-db --out "$WORK/demo.sqlite" --gymnasts "$GYMNASTS" --seed 1 --pages "$WORK/pages.txt" >/dev/null
  else
    psql_admin "create database demo"
    "$GL" demo-db --pg "${PGCONN/dbname=postgres/dbname=demo}" --gymnasts "$GYMNASTS" --seed 1 --pages "$WORK/pages.txt" >/dev/null
  fi
  QUEUE_PAGES=$(grep -v '^#' "$WORK/pages.txt" | grep -cv '^[[:space:]]*$')
  PAGES=${PAGES:-$(seq -s, 0 $((QUEUE_PAGES - 1)))}
  for mode in $MODES; do
    uri=$(copy_database "$backend" "run_$mode")
    start_server "$uri"
    out=$WORK/$backend-$mode
    log "$backend: $CLIENTS pages $([ $mode = streams ] && echo "on change streams" || echo "polling every $POLL_INTERVAL s"), $SCORE_RATE routines/s for $SCORING s, then $QUIET s unchanged"
    l1=$(load)
    python3 "$ROOT/bench/push.py" "$mode" "$PORT" "$SERVER_PID" "$out" --pages "$PAGES" --clients "$CLIENTS" \
      --interval "$POLL_INTERVAL" --quiet "$QUIET" -- "$SCORER" --db "$uri" --rate "$SCORE_RATE" --seconds "$SCORING" \
      >"$out.run"
    l2=$(load)
    echo "$l1, $l2" >"$out.load"
    stop_server
    drop_database "$backend" "$uri"
  done
  # Which bytes each commit gave each page: the same commits on another copy, with every page's
  # tags before and after all of them, and the tags of the pages that changed after each.
  k=$(for mode in $MODES; do cat "$WORK/$backend-$mode/commits.tsv"; done | awk '$1 > k {k = $1} END {print k + 0}')
  uri=$(copy_database "$backend" replay_all)
  start_server "$uri"
  "$SCORER" --db "$uri" --replay 0 --port "$PORT" --pages "$PAGES" >"$WORK/$backend-before.txt"
  "$SCORER" --db "$uri" --replay "$k" --port "$PORT" --pages 0 >/dev/null
  "$SCORER" --db "$uri" --replay 0 --port "$PORT" --pages "$PAGES" >"$WORK/$backend-after.txt"
  stop_server
  drop_database "$backend" "$uri"
  local changed
  changed=$(paste -d' ' "$WORK/$backend-before.txt" "$WORK/$backend-after.txt" | awk '$4 != $9 {print $3}' | paste -sd,)
  log "$backend: replaying $k commits, tags of the changed pages $changed after each"
  uri=$(copy_database "$backend" replay)
  start_server "$uri"
  "$SCORER" --db "$uri" --replay "$k" --port "$PORT" --pages "${changed:-0}" >"$WORK/$backend-tags.txt"
  stop_server
  drop_database "$backend" "$uri"
  for mode in $MODES; do
    out=$WORK/$backend-$mode
    read -r q_s q_req q_events q_comments q_bytes q_cpu q_own errors s_s s_req s_cpu s_own busy <"$out.run"
    read -r changes pairs p50 p99 max missed unmatched events foreign < <(python3 "$ROOT/bench/push.py" analyse "$out" \
      "$WORK/$backend-tags.txt" "$WORK/$backend-before.txt")
    local what
    if [ "$mode" = streams ]; then what="change streams"; else what="polling every $POLL_INTERVAL s"; fi
    ROWS+=("| $name | $what | $(wc -l <"$out/commits.tsv") commits, $changes page changes, $pairs owed to pages | $p50 | $p99 | $max | $missed | $unmatched | $foreign | $(awk -v r="$s_req" -v s="$s_s" 'BEGIN {printf "%.0f", r / s}') | $s_cpu of $s_s s ($s_own) | $(awk -v r="$q_req" -v s="$q_s" 'BEGIN {printf "%.1f", r / s}') | $q_comments comment lines, $q_events events, $((q_bytes / 1024)) KB | $q_cpu of $q_s s ($q_own) | $errors | $busy | $(cat "$out.load") |")
  done
  if [ "$backend" = pg ]; then psql_admin "drop database demo"; fi
}

for backend in $BACKENDS; do run_backend "$backend"; done

# Memory: HOLD streams open at once (the database makes no difference to a held stream).
HELD=""
if [[ " $MODES " == *" streams "* ]] && [ "$HOLD" -gt 0 ]; then
  backend=$(echo "$BACKENDS" | awk '{print $1}')
  uri=$(copy_database "$backend" hold)
  start_server "$uri"
  rss_idle=$(awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$SERVER_PID/status")
  log "$HOLD streams held open"
  l1=$(load)
  read -r held rss < <(python3 "$ROOT/bench/push.py" hold "$PORT" "$SERVER_PID" --pages "$PAGES" --clients "$HOLD")
  l2=$(load)
  stop_server
  HELD="$held of $HOLD streams held open at once ($backend): server RSS $rss MB (before they opened: $rss_idle MB); load $l1, $l2."
fi

echo "### Live push: change streams against polling (bench/push.sh, demo meet of $GYMNASTS gymnasts)"
echo
echo "One \`serve\` on 127.0.0.1, $CLIENTS open pages spread over $(echo "$PAGES" | tr , '\n' | wc -l) of the queue's $QUEUE_PAGES pages; the demo's live"
echo "scoring (the same scorer as \`demo-score\`) commits $SCORE_RATE routines/s for $SCORING s, then nothing changes for $QUIET s."
echo "Latency: from the moment a commit returned to the moment each open page of a page that commit changed"
echo "heard of it (an event, or a poll's answer, carrying that page's bytes or newer ones; events are"
echo "matched to commits by replaying the same commits on a copy and noting every page's tag after each)."
echo "Missed: owed notifications that never came; unmatched: a changed page's tags that no replayed commit gave it;"
echo "foreign: an unchanged page told of a tag other than its own. CPU in seconds of the server's process (the client's own in brackets)."
echo "The machine (2 cores) was shared with other work: load averages beside each row."
echo
echo "| database | pages learn by | scoring | p50 ms | p99 ms | max ms | missed | unmatched | foreign | requests/s while scoring | server CPU while scoring | requests/s unchanged | unchanged: received | server CPU unchanged | errors | 503 busy | load (before, after) |"
echo "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---|---:|---|---|---:|---:|---|"
printf '%s\n' "${ROWS[@]}"
[ -z "$HELD" ] || { echo; echo "$HELD"; }
