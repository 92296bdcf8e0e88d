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
. "$ROOT/bench/lib.sh"

[ $# = 0 ] || { echo "usage: $0 (settings through the environment, see the script's head)" >&2; exit 2; }
if [ ! -x "$GL" ] || [ ! -x "$SCORER" ]; then build_release galvora-live galvora-push-scorer; fi
raise_file_limit "$FILES"
work_dir push

PORT=$(free_port)
start_server() {  # URI
  serve_start "$PORT" "$WORK/serve.log" "/?p=0" --db "$1" --queue "$WORK/pages.txt" --meet 1
}

if [[ " $BACKENDS " == *" pg "* ]]; then pg_start "$WORK/pg"; fi

ROWS=()
run_backend() {  # backend
  local backend=$1 name uri mode out l1 l2 k q
  name=$([ "$backend" = pg ] && echo PostgreSQL || echo SQLite)
  log "$backend: demo meet of $GYMNASTS gymnasts"
  demo_database "$backend" demo "$GYMNASTS" "$WORK/pages.txt"
  QUEUE_PAGES=$(queue_length "$WORK/pages.txt")
  PAGES=${PAGES:-$(seq -s, 0 $((QUEUE_PAGES - 1)))}
  for mode in $MODES; do
    uri=$(copy_database "$backend" demo "run_$mode")
    start_server "$uri"
    out=$WORK/$backend-$mode
    log "$backend: $CLIENTS pages $([ $mode = streams ] && echo "on change streams" || echo "polling every $POLL_INTERVAL s"), $SCORE_RATE routines/s for $SCORING s, then $QUIET s unchanged"
    l1=$(load)
    python3 "$ROOT/bench/push.py" "$mode" "$PORT" "$SERVER_PID" "$out" --pages "$PAGES" --clients "$CLIENTS" \
      --interval "$POLL_INTERVAL" --quiet "$QUIET" -- "$SCORER" --db "$uri" --rate "$SCORE_RATE" --seconds "$SCORING" \
      >"$out.run"
    l2=$(load)
    echo "$l1, $l2" >"$out.load"
    serve_stop
    drop_database "$backend" "$uri"
  done
  # Which bytes each commit gave each page: the same commits on another copy, with every page's
  # tags before and after all of them, and the tags of the pages that changed after each.
  k=$(for mode in $MODES; do cat "$WORK/$backend-$mode/commits.tsv"; done | awk '$1 > k {k = $1} END {print k + 0}')
  uri=$(copy_database "$backend" demo replay_all)
  start_server "$uri"
  "$SCORER" --db "$uri" --replay 0 --port "$PORT" --pages "$PAGES" >"$WORK/$backend-before.txt"
  "$SCORER" --db "$uri" --replay "$k" --port "$PORT" --pages 0 >/dev/null
  "$SCORER" --db "$uri" --replay 0 --port "$PORT" --pages "$PAGES" >"$WORK/$backend-after.txt"
  serve_stop
  drop_database "$backend" "$uri"
  local changed
  changed=$(paste -d' ' "$WORK/$backend-before.txt" "$WORK/$backend-after.txt" | awk '$4 != $9 {print $3}' | paste -sd,)
  log "$backend: replaying $k commits, tags of the changed pages $changed after each"
  uri=$(copy_database "$backend" demo replay)
  start_server "$uri"
  "$SCORER" --db "$uri" --replay "$k" --port "$PORT" --pages "${changed:-0}" >"$WORK/$backend-tags.txt"
  serve_stop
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
  uri=$(copy_database "$backend" demo hold)
  start_server "$uri"
  rss_idle=$(awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$SERVER_PID/status")
  log "$HOLD streams held open"
  l1=$(load)
  read -r held rss < <(python3 "$ROOT/bench/push.py" hold "$PORT" "$SERVER_PID" --pages "$PAGES" --clients "$HOLD")
  l2=$(load)
  serve_stop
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
