#!/usr/bin/env bash
# Hostile clients against `serve` on a demo meet, on 127.0.0.1 only, each run bounded in time:
# a flood of requests for boards of random page lists (each a new variant) while the judges
# enter a routine a second and another address probes a page of the queue; a crowd of idle
# kept-alive connections from one address (beyond the server's connection limit)
# while another address probes, slow readers that pipeline requests and never read, and a crowd
# spread over every page variant of the demo (each queue page and its JSON form) while the
# judges enter 1 and 10 routines a second (at 10 also with `serve --busy-older`).
# Prints a Markdown section (load average beside each figure).
#   bench/hostile.sh   environment: BUILD_DIR (default build-release), FLOOD (1000), CROWD (30000), FILES (the
#                      server's open-file limit, 20000), SLOW (4000), SECONDS_EACH (20), GYMNASTS (1000),
#                      VARIANTS (2000 clients)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-release}
GL=$BUILD/bin/galvora-live
CROWD=${CROWD:-30000}
FILES=${FILES:-20000}
SLOW=${SLOW:-4000}
FLOOD=${FLOOD:-1000}
VARIANTS=${VARIANTS:-2000}
SECONDS_EACH=${SECONDS_EACH:-20}
GYMNASTS=${GYMNASTS:-1000}
. "$ROOT/bench/lib.sh"
work_dir hostile
SERVER_FILES=$FILES  # the server's alone: the clients raise their own

PORT=$(free_port)
demo_database sqlite d "$GYMNASTS" "$WORK/pages.txt"
# The largest page of the queue for the slow readers: the meet ranking.
MEET_PAGE=$(queue_page "$WORK/pages.txt" '[Women - Meet][Events]')
# Every page variant: each page of the queue and its JSON form.
PAGES=$(queue_length "$WORK/pages.txt")
TARGETS=$(for ((p = 0; p < PAGES; ++p)); do printf '/?p=%d,/?p=%d&format=json,' "$p" "$p"; done)
TARGETS=${TARGETS%,}
start_server() {  # extra arguments go to serve
  serve_start "$PORT" "$WORK/serve.log" "/?p=0" --db "$WORK/d.sqlite" --queue "$WORK/pages.txt" --meet 1 "$@"
}

start_server
log "$FLOOD clients asking for random boards, 1 routine/s entered, probe from 127.0.0.2, $SECONDS_EACH s"
"$GL" demo-score --db "$WORK/d.sqlite" --rate 1 --seed 2 >/dev/null 2>&1 &
SCORER=$!
PIDS+=("$SCORER")
L5=$(load)
read -r f_answers f_refused f_sent f_answered f_p50 f_p99 f_max f_probe_refused < <(python3 "$ROOT/bench/hostile.py" \
  flood "$PORT" --clients "$FLOOD" --seconds "$SECONDS_EACH" --target "/?p=0")
L6=$(load)
stop_pid "$SCORER"
serve_stop

# The crowd over every variant at RATE routines/s; prints the figures and the load before and after.
variants_run() {  # RATE [serve arguments]
  local rate=$1
  shift
  start_server "$@"
  # Every variant asked for once first: a meet's pages are kept all day, not built all at once.
  tr ',' '\n' <<<"$TARGETS" | sed "s|.*|url = \"http://127.0.0.1:$PORT&\"\noutput = /dev/null|" | curl -sS -K - || true
  "$GL" demo-score --db "$WORK/d.sqlite" --rate "$rate" --seed 3 --again >/dev/null 2>&1 &
  local scorer=$! before after figures
  PIDS+=("$scorer")
  before=$(load)
  figures=$(python3 "$ROOT/bench/hostile.py" variants "$PORT" --clients "$VARIANTS" --seconds "$SECONDS_EACH" \
    --targets "$TARGETS")
  after=$(load)
  stop_pid "$scorer"
  serve_stop
  echo "$figures $before $after"
}
log "$VARIANTS clients over the $((2 * PAGES)) page variants, 1 then 10 routines/s (10 also with --busy-older), $SECONDS_EACH s each"
read -r v1_answers v1_rate v1_p50 v1_p99 v1_max v1_timeouts v1_503 v1_older v1_l1 v1_l2 < <(variants_run 1)
read -r v10_answers v10_rate v10_p50 v10_p99 v10_max v10_timeouts v10_503 v10_older v10_l1 v10_l2 < <(variants_run 10)
read -r vo_answers vo_rate vo_p50 vo_p99 vo_max vo_timeouts vo_503 vo_older vo_l1 vo_l2 < <(variants_run 10 --busy-older)

start_server
log "idle crowd of $CROWD from 127.0.0.1 (server limit $FILES files), probe from 127.0.0.2, $SECONDS_EACH s"
L1=$(load)
read -r opened sent answered p50 p99 max rss < <(python3 "$ROOT/bench/hostile.py" idle "$PORT" "$SERVER_PID" \
  --crowd "$CROWD" --seconds "$SECONDS_EACH" --target "/?p=0")
L2=$(load)
sleep 3
RSS_AFTER=$(awk '/^VmRSS:/ {printf "%.0f", $2 / 1024}' "/proc/$SERVER_PID/status")
serve_stop

start_server
log "$SLOW slow readers, 3 pipelined requests each for page $MEET_PAGE, $SECONDS_EACH s"
L3=$(load)
read -r clients before held unsent kernel < <(python3 "$ROOT/bench/hostile.py" slow "$PORT" --clients "$SLOW" --pipeline 3 \
  --seconds "$SECONDS_EACH" --target "/?p=$MEET_PAGE")
L4=$(load)
BYTES=$(curl -fsS "http://127.0.0.1:$PORT/?p=$MEET_PAGE" | wc -c)
serve_stop

echo "### Hostile clients (bench/hostile.sh, demo meet of $GYMNASTS gymnasts on SQLite)"
echo
echo "The machine (2 cores) was shared with other work during the run: load averages are given beside each figure."
echo
echo "| Attack | Figure | Target | Load (before, after) |"
echo "|---|---|---|---|"
echo "| $FLOOD clients asking for boards of random page lists, 1 routine/s entered | flood: $f_answers answers ($f_refused of them 503); probes of page 0 from another address: $f_answered of $f_sent answered 200, p50 $f_p50 ms, p99 $f_p99 ms, max $f_max ms, $f_probe_refused answered 503 | probe p99 <= 200 ms, no timeouts | $L5, $L6 |"
for row in "1 routine/s|$v1_answers|$v1_rate|$v1_p50|$v1_p99|$v1_max|$v1_timeouts|$v1_503|$v1_older|$v1_l1|$v1_l2|" \
           "10 routines/s|$v10_answers|$v10_rate|$v10_p50|$v10_p99|$v10_max|$v10_timeouts|$v10_503|$v10_older|$v10_l1|$v10_l2|" \
           "10 routines/s, \`--busy-older\`|$vo_answers|$vo_rate|$vo_p50|$vo_p99|$vo_max|$vo_timeouts|$vo_503|$vo_older|$vo_l1|$vo_l2|"; do
  IFS='|' read -r what n rate q50 q99 top timeouts refused older l1 l2 <<<"$row"
  echo "| $VARIANTS clients over the $((2 * PAGES)) page variants (each page and its JSON form), $what | $n answers in $SECONDS_EACH s ($rate/s), $refused of them 503, $older older pages (marked \`X-Galvora-Older\`); p50 $q50 ms, p99 $q99 ms, max $top ms; $timeouts timeouts (10 s) | >= 1,000 answers/s at 10 routines/s, p99 <= 2 s, no timeouts | $l1, $l2 |"
done
echo "| $CROWD idle kept-alive connections from one address, open-file limit $FILES | $opened opened; probes from another address: $answered of $sent answered, p50 $p50 ms, p99 $p99 ms, max $max ms; server RSS $rss MB in the crowd, $RSS_AFTER MB 3 s after | every probe answered | $L1, $L2 |"
echo "| $clients slow readers, 3 pipelined requests each for a $BYTES-byte page, never reading | machine's TCP memory $before MB before, at most $held MB while they waited (the readers' 4 KB receive buffers included); the server's send queues at most $kernel MB as the kernel counts them ($unsent MB unsent) | under 300 MB | $L3, $L4 |"
