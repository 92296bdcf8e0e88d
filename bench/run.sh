#!/usr/bin/env bash
# Load benchmark of the web service against nginx serving the same page bytes.
#   bench/run.sh           demo meets of 300, 1,000 and 5,000 gymnasts on SQLite and PostgreSQL,
#                          10 s per measurement; writes bench/RESULTS.md (about 22 minutes)
#   bench/run.sh --quick   300 gymnasts on SQLite, 3 s per measurement; writes bench/out/RESULTS-quick.md
# Everything runs on 127.0.0.1; every process the script starts is stopped when it ends.
# Environment: BUILD_DIR (default build-release), SIZES, BACKENDS, DURATION to narrow a run;
# GZIP_SIZES: the sizes whose pages are also measured for clients that accept gzip (default 5000).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
QUICK=0
case "${1:-}" in
  --quick) QUICK=1 ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

BUILD=${BUILD_DIR:-$ROOT/build-release}
OUT=$ROOT/bench/out
if [ "$QUICK" = 1 ]; then
  SIZES=${SIZES:-300}; BACKENDS=${BACKENDS:-sqlite}; DURATION=${DURATION:-3}; REPEAT=7
  GZIP_SIZES=${GZIP_SIZES:-300}
  PHONES_SIZE=300; PHONES_DURATION=8
  IDLE_SILENT=1000; IDLE_SLOW=300; IDLE_SECONDS=10
  RESULTS=$OUT/RESULTS-quick.md
else
  SIZES=${SIZES:-300 1000 5000}; BACKENDS=${BACKENDS:-sqlite pg}; DURATION=${DURATION:-10}; REPEAT=15
  GZIP_SIZES=${GZIP_SIZES:-5000}
  PHONES_SIZE=1000; PHONES_DURATION=20
  IDLE_SILENT=10000; IDLE_SLOW=3000; IDLE_SECONDS=30
  RESULTS=$ROOT/bench/RESULTS.md
fi
THREADS=2
CONNECTIONS=50
SCORE_RATE=10
PHONES=2000          # spectators' phones (bench/phones.py, when python3 is there) ...
PHONES_INTERVAL=4    # ... each refreshing its page every 4 s
# Page kinds, each the first demo page whose entry starts with this title.
KINDS=(apparatus AA meet team combined rotation)
declare -A TITLE=(
  [apparatus]='[Women - Vault][Events]'
  [AA]='[Women - AA][Events]'
  [meet]='[Women - Meet][Events]'
  [team]='[Women - Team by Gym][Team]'
  [combined]='[Women - AA Combined][Events]'
  [rotation]='[Women - Rotations by Rotation][Rotations]'
)
MEET=1  # the meet of those pages

. "$ROOT/bench/lib.sh"
require_tools wrk nginx curl
work_dir bench
mkdir -p "$OUT"

# --- build ------------------------------------------------------------------------------------
build_release galvora-live galvora-fresh-page galvora-push-scorer
GL=$BUILD/bin/galvora-live
FRESH=$BUILD/bench/galvora-fresh-page

# --- databases --------------------------------------------------------------------------------
if [[ " $BACKENDS " == *" pg "* ]]; then pg_start "$WORK/pg"; fi

declare -A PAGE  # "N kind" -> page number
make_databases() {  # N
  local n=$1 kind
  for backend in $BACKENDS; do
    log "demo meet of $n gymnasts on $backend"
    if [ "$backend" = sqlite ]; then
      demo_database sqlite "d$n" "$n" "$WORK/pages-$n.txt"
    else
      demo_database pg "d$n" "$n" "$WORK/pages-$n-pg.txt"
      [ -f "$WORK/pages-$n.txt" ] || cp "$WORK/pages-$n-pg.txt" "$WORK/pages-$n.txt"
    fi
  done
  for kind in "${KINDS[@]}"; do
    PAGE["$n $kind"]=$(queue_page "$WORK/pages-$n.txt" "${TITLE[$kind]}")
  done
}

# A working copy of the demo database (the changing runs and the fresh-page runs write to it;
# each run drops its copy before the next makes one).
work_copy() { copy_database "$1" "d$2" w1; }  # backend N -> prints the copy's URI

start_server() {  # URI N
  serve_start "$(free_port)" "$WORK/serve.log" "/?p=-1" --db "$1" --queue "$WORK/pages-$2.txt" --meet "$MEET"
}
peak_rss_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

# --- nginx, serving the saved page bytes --------------------------------------------------------
start_nginx() {
  NGINX_PORT=$(free_port)
  # A client that accepts gzip gets FILE.gz (the bytes our server sent such a client) as is.
  nginx_static_conf "$WORK/nginx" "$NGINX_PORT" "gzip_static on;"
  nginx_start "$WORK/nginx"
}

# --- measurements -------------------------------------------------------------------------------
: >"$WORK/static.tsv"; : >"$WORK/changing.tsv"; : >"$WORK/nginx.tsv"; : >"$WORK/fresh.tsv"; : >"$WORK/rss.tsv"
: >"$WORK/phones.tsv"; : >"$WORK/idle.tsv"; : >"$WORK/gzip.tsv"
mkdir -p "$OUT/pages"
start_nginx

bench_unchanged() {  # backend N
  local backend=$1 n=$2 uri kind page url bytes gz
  uri=$(work_copy "$backend" "$n")
  start_server "$uri" "$n"
  for kind in "${KINDS[@]}"; do
    page=${PAGE["$n $kind"]}
    url="http://127.0.0.1:$SERVER_PORT/?p=$page"
    curl -sf -o "$OUT/pages/$backend-$n-$kind.html" "$url"
    bytes=$(stat -c %s "$OUT/pages/$backend-$n-$kind.html")
    gz=$(curl -sf -H 'Accept-Encoding: gzip' -o /dev/null -w '%{size_download}' "$url")
    log "$backend $n $kind (p=$page, $bytes bytes): unchanged database"
    echo "$backend $n $kind $page $bytes $gz $(wrk_measure "$url")" >>"$WORK/static.tsv"
    # nginx serves the same bytes, measured right after (the machine's other load drifts).
    cp "$OUT/pages/$backend-$n-$kind.html" "$WORK/nginx/html/$backend-$n-$kind.html"
    chmod a+r "$WORK/nginx/html/$backend-$n-$kind.html"
    wait_http "http://127.0.0.1:$NGINX_PORT/$backend-$n-$kind.html" || { cat "$WORK/nginx/logs/error.log" >&2; exit 1; }
    log "nginx $n $kind"
    echo "$backend $n $kind $(wrk_measure "http://127.0.0.1:$NGINX_PORT/$backend-$n-$kind.html")" >>"$WORK/nginx.tsv"
    if [[ " $GZIP_SIZES " == *" $n "* ]]; then
      # Clients that accept gzip (phones do): the same 50 connections; nginx sends the same
      # compressed bytes, kept beside the page (gzip_static), so neither compresses per request.
      curl -sf -H 'Accept-Encoding: gzip' -o "$WORK/nginx/html/$backend-$n-$kind.html.gz" "$url"
      chmod a+r "$WORK/nginx/html/$backend-$n-$kind.html.gz"
      log "$backend $n $kind: unchanged database, gzip clients ($gz bytes)"
      local ours theirs
      ours=$(wrk_measure "$url" -H 'Accept-Encoding: gzip')
      log "nginx $n $kind, gzip clients"
      theirs=$(wrk_measure "http://127.0.0.1:$NGINX_PORT/$backend-$n-$kind.html" -H 'Accept-Encoding: gzip')
      echo "$backend $n $kind $gz $ours $theirs" >>"$WORK/gzip.tsv"
    fi
  done
  echo "$backend $n unchanged $(peak_rss_kb "$SERVER_PID")" >>"$WORK/rss.tsv"
  log "$backend $n: one fresh page against one select of the meet's gymnasts"
  local pages=""
  for kind in "${KINDS[@]}"; do pages+="${pages:+,}${PAGE["$n $kind"]}"; done
  "$FRESH" --db "$uri" --port "$SERVER_PORT" --meet "$MEET" --pages "$pages" --repeat "$REPEAT" >"$WORK/fresh.out"
  for kind in "${KINDS[@]}"; do
    awk -v p="${PAGE["$n $kind"]}" -v pre="$backend $n $kind" '$2 == p { print pre, $4, $6, $8, $12, $14 }' "$WORK/fresh.out" \
      >>"$WORK/fresh.tsv"
  done
  stop_pid "$SERVER_PID"
  drop_database "$backend" "$uri"
}

bench_changing() {  # backend N
  local backend=$1 n=$2 uri kind page scorer scored peak=0 rss
  for kind in "${KINDS[@]}"; do
    page=${PAGE["$n $kind"]}
    uri=$(work_copy "$backend" "$n")
    start_server "$uri" "$n"
    "$GL" demo-score --db "$uri" --rate "$SCORE_RATE" >"$WORK/score.log" 2>&1 &
    scorer=$!
    PIDS+=("$scorer")
    sleep 1
    log "$backend $n $kind: database changing $SCORE_RATE routines/s"
    local result
    result=$(wrk_measure "http://127.0.0.1:$SERVER_PORT/?p=$page")
    stop_pid "$scorer"
    scored=$(awk '/routines scored;/ {print $1}' "$WORK/score.log")
    echo "$backend $n $kind $result ${scored:-0}" >>"$WORK/changing.tsv"
    rss=$(peak_rss_kb "$SERVER_PID")
    [ "$rss" -gt "$peak" ] && peak=$rss
    stop_pid "$SERVER_PID"
    drop_database "$backend" "$uri"
  done
  echo "$backend $n changing $peak" >>"$WORK/rss.tsv"
}

bench_phones() {  # backend N: many phones refreshing the apparatus page, on an unchanged database
  local backend=$1 n=$2 uri page result
  command -v python3 >/dev/null || { log "python3 missing: no phones run"; return 0; }
  uri=$(work_copy "$backend" "$n")
  start_server "$uri" "$n"
  page=${PAGE["$n apparatus"]}
  log "$backend $n: $PHONES phones refreshing every $PHONES_INTERVAL s for $PHONES_DURATION s"
  result=$(python3 "$ROOT/bench/phones.py" 127.0.0.1 "$SERVER_PORT" "$PHONES" "$PHONES_INTERVAL" "$PHONES_DURATION" \
           "/?p=$page")
  echo "$backend $n $PHONES $PHONES_INTERVAL $result $(peak_rss_kb "$SERVER_PID")" >>"$WORK/phones.tsv"
  stop_pid "$SERVER_PID"
  drop_database "$backend" "$uri"
}

bench_idle() {  # backend N: a crowd of stalled connections while a probe asks for the apparatus page
  local backend=$1 n=$2 uri result
  command -v python3 >/dev/null || { log "python3 missing: no stalled-connections run"; return 0; }
  uri=$(work_copy "$backend" "$n")
  start_server "$uri" "$n"
  log "$backend $n: $IDLE_SILENT silent and $IDLE_SLOW slowloris connections, a probe every 0.5 s for $IDLE_SECONDS s"
  result=$(python3 "$ROOT/bench/idle_connections.py" "$SERVER_PORT" "$SERVER_PID" --silent "$IDLE_SILENT" \
           --slowloris "$IDLE_SLOW" --seconds "$IDLE_SECONDS" --target "/?p=${PAGE["$n apparatus"]}" --tsv)
  echo "$backend $n $IDLE_SILENT $IDLE_SLOW $result" >>"$WORK/idle.tsv"
  stop_pid "$SERVER_PID"
  drop_database "$backend" "$uri"
}

STARTED=$(date +%s)
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
for n in $SIZES; do
  make_databases "$n"
  for backend in $BACKENDS; do
    bench_unchanged "$backend" "$n"
    bench_changing "$backend" "$n"
    [ "$n" = "$PHONES_SIZE" ] && bench_phones "$backend" "$n"
    [ "$n" = "$PHONES_SIZE" ] && [ "$backend" = sqlite ] && bench_idle "$backend" "$n"
  done
  # The same page bytes on both backends?
  for kind in "${KINDS[@]}"; do
    if [ -f "$OUT/pages/sqlite-$n-$kind.html" ] && [ -f "$OUT/pages/pg-$n-$kind.html" ] &&
       ! cmp -s "$OUT/pages/sqlite-$n-$kind.html" "$OUT/pages/pg-$n-$kind.html"; then
      log "note: the $kind page of $n gymnasts differs between SQLite and PostgreSQL"
    fi
  done
  for backend in $BACKENDS; do drop_database "$backend" "$(db_uri "$backend" "d$n")"; done
done
ELAPSED=$(( $(date +%s) - STARTED ))

# Hostile clients: idle crowds beyond the connection limit, slow readers, the random-board flood,
# a crowd over every page variant while scores are entered (bench/hostile.sh).
: >"$WORK/hostile.md"
if command -v python3 >/dev/null; then
  log "hostile clients"
  if [ "$QUICK" = 1 ]; then
    BUILD_DIR=$BUILD CROWD=6000 FILES=4096 SLOW=1000 VARIANTS=500 SECONDS_EACH=8 "$ROOT/bench/hostile.sh" >"$WORK/hostile.md" ||
      log "the hostile-clients run failed"
  else
    BUILD_DIR=$BUILD "$ROOT/bench/hostile.sh" >"$WORK/hostile.md" || log "the hostile-clients run failed"
  fi
fi

# Live push: change streams against polling (bench/push.sh).
: >"$WORK/push.md"
if command -v python3 >/dev/null; then
  log "live push"
  if [ "$QUICK" = 1 ]; then
    BUILD_DIR=$BUILD BACKENDS=sqlite CLIENTS=500 HOLD=2000 SCORING=8 QUIET=26 "$ROOT/bench/push.sh" >"$WORK/push.md" ||
      log "the live-push run failed"
  else
    BUILD_DIR=$BUILD BACKENDS="$BACKENDS" "$ROOT/bench/push.sh" >"$WORK/push.md" || log "the live-push run failed"
  fi
fi

# --- report -------------------------------------------------------------------------------------
cp "$WORK"/*.tsv "$OUT/"
MODE=$([ "$QUICK" = 1 ] && echo quick || echo full) LOAD_BEFORE=$LOAD_BEFORE ELAPSED=$ELAPSED BACKENDS=$BACKENDS \
  THREADS=$THREADS CONNECTIONS=$CONNECTIONS DURATION=$DURATION SCORE_RATE=$SCORE_RATE MEET=$MEET \
  "$ROOT/bench/report.sh" "$OUT" >"$WORK/report.md"

# RESULTS.md keeps whatever stands above the marker line (notes, earlier figures).
MARKER='<!-- bench/run.sh writes below this line -->'
if [ -f "$RESULTS" ] && grep -qF "$MARKER" "$RESULTS"; then
  sed "/$(printf '%s' "$MARKER" | sed 's/[\/&.*[]/\\&/g')/q" "$RESULTS" >"$WORK/head.md"
else
  printf '# Benchmark results\n\n%s\n' "$MARKER" >"$WORK/head.md"
fi
{ cat "$WORK/head.md"; echo; cat "$WORK/report.md"; if [ -s "$WORK/hostile.md" ]; then echo; cat "$WORK/hostile.md"; fi
  if [ -s "$WORK/push.md" ]; then echo; cat "$WORK/push.md"; fi; } >"$RESULTS"
cat "$WORK/report.md"
log "written to $RESULTS"
