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
PGBIN=/usr/lib/postgresql/15/bin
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

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install wrk nginx-light curl)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/galvora-bench.XXXXXX)
chmod 755 "$WORK"
mkdir -p "$OUT"
PIDS=()
PG_STARTED=0

cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "$PG_STARTED" = 1 ]; then "$ROOT/scripts/test-pg.sh" stop "$WORK/pg" >/dev/null 2>&1 || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log() { printf '%s  %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

forget_pid() {  # drops a stopped process from the clean-up list
  local keep=() pid
  for pid in "${PIDS[@]}"; do [ "$pid" = "$1" ] || keep+=("$pid"); done
  PIDS=("${keep[@]}")
}

stop_pid() {
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  forget_pid "$1"
}

free_port() {
  # Below the kernel's range for outgoing connections (32768 and up), whose local ends could
  # take the port between this check and the server's bind.
  local port=$(( 20000 + RANDOM % 12000 ))
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}

wait_http() {  # URL: waits until it answers 200
  local i
  for i in $(seq 1 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$1" || true)" = 200 ] && return 0
    sleep 0.1
  done
  echo "no answer from $1" >&2
  return 1
}

# --- build ------------------------------------------------------------------------------------
log "building Release into $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGALVORA_BENCH=ON -DGALVORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target galvora-live galvora-fresh-page galvora-push-scorer -j "$(nproc)" >/dev/null
GL=$BUILD/bin/galvora-live
FRESH=$BUILD/bench/galvora-fresh-page

# --- databases --------------------------------------------------------------------------------
if [[ " $BACKENDS " == *" pg "* ]]; then
  "$ROOT/scripts/test-pg.sh" start "$WORK/pg" >/dev/null
  PG_STARTED=1
  PGCONN=$(cat "$WORK/pg/conninfo")
fi
pg_uri() { echo "${PGCONN/dbname=postgres/dbname=$1}"; }
psql_admin() { "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 "$PGCONN" -c "$1" >/dev/null; }

declare -A PAGE  # "N kind" -> page number
make_databases() {  # N
  local n=$1 kind line
  for backend in $BACKENDS; do
    log "demo meet of $n gymnasts on $backend"
    if [ "$backend" = sqlite ]; then
      "$GL" demo-db --out "$WORK/d$n.sqlite" --gymnasts "$n" --seed 1 --pages "$WORK/pages-$n.txt" >/dev/null
    else
      psql_admin "create database d$n"
      "$GL" demo-db --pg "$(pg_uri "d$n")" --gymnasts "$n" --seed 1 --pages "$WORK/pages-$n-pg.txt" >/dev/null
      [ -f "$WORK/pages-$n.txt" ] || cp "$WORK/pages-$n-pg.txt" "$WORK/pages-$n.txt"
    fi
  done
  for kind in "${KINDS[@]}"; do
    line=$(grep -v '^#' "$WORK/pages-$n.txt" | grep -v '^[[:space:]]*$' | grep -nF -- "${TITLE[$kind]}" | head -1 | cut -d: -f1)
    [ -n "$line" ] || { echo "no ${TITLE[$kind]} page in the demo queue" >&2; exit 1; }
    PAGE["$n $kind"]=$((line - 1))
  done
}

# A working copy of the demo database (the changing runs and the fresh-page runs write to it).
WORK_SEQ=0
copy_database() {  # backend N -> prints the copy's URI
  WORK_SEQ=$((WORK_SEQ + 1))
  if [ "$1" = sqlite ]; then
    cp "$WORK/d$2.sqlite" "$WORK/w$WORK_SEQ.sqlite"
    echo "$WORK/w$WORK_SEQ.sqlite"
  else
    psql_admin "create database w$WORK_SEQ template d$2"
    pg_uri "w$WORK_SEQ"
  fi
}
drop_database() {  # backend URI
  if [ "$1" = sqlite ]; then rm -f "$2" "$2-wal" "$2-shm"
  else psql_admin "drop database if exists ${2##*dbname=}"; fi
}

SERVER_PID=; SERVER_PORT=
start_server() {  # URI N
  SERVER_PORT=$(free_port)
  "$GL" serve --db "$1" --queue "$WORK/pages-$2.txt" --port "$SERVER_PORT" --bind 127.0.0.1 --meet "$MEET" \
    >"$WORK/serve.log" 2>&1 &
  SERVER_PID=$!
  PIDS+=("$SERVER_PID")
  wait_http "http://127.0.0.1:$SERVER_PORT/?p=-1" || { cat "$WORK/serve.log" >&2; exit 1; }
}
peak_rss_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

# wrk URL [wrk options such as -H HEADER] -> "requests/s p50_ms p99_ms non2xx errors"
measure() {
  wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "${@:2}" "$1" 2>&1 | awk '
    function ms(v) {
      if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
      if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
      if (v ~ /s$/) return substr(v, 1, length(v) - 1) * 1000
      return v + 0
    }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    /^Requests\/sec:/ { rps = $2 }
    /Non-2xx or 3xx responses:/ { bad = $NF }
    /Socket errors:/ { gsub(/,/, ""); err = $4 + $6 + $8 + $10 }
    END { printf "%.0f %.2f %.2f %d %d\n", rps, p50, p99, bad + 0, err + 0 }'
}

# --- nginx, serving the saved page bytes --------------------------------------------------------
NGINX_PID=; NGINX_PORT=
start_nginx() {
  local ng=$WORK/nginx temps="" module
  mkdir -p "$ng/html" "$ng/logs" "$ng/tmp"
  chmod -R a+rX "$ng"
  NGINX_PORT=$(free_port)
  for module in fastcgi proxy scgi uwsgi; do
    nginx -V 2>&1 | grep -q -- "--without-http_${module}_module" || temps+="  ${module}_temp_path $ng/tmp;"$'\n'
  done
  cat >"$ng/nginx.conf" <<EOF
worker_processes 2;
daemon off;
pid $ng/nginx.pid;
error_log $ng/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  default_type text/html;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_timeout 65;
  keepalive_requests 1000000;
  client_body_temp_path $ng/tmp;
$temps
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $ng/html;
    # A client that accepts gzip gets FILE.gz (the bytes our server sent such a client) as is.
    gzip_static on;
  }
}
EOF
  nginx -p "$ng" -c "$ng/nginx.conf" &
  NGINX_PID=$!
  PIDS+=("$NGINX_PID")
}

# --- measurements -------------------------------------------------------------------------------
: >"$WORK/static.tsv"; : >"$WORK/changing.tsv"; : >"$WORK/nginx.tsv"; : >"$WORK/fresh.tsv"; : >"$WORK/rss.tsv"
: >"$WORK/phones.tsv"; : >"$WORK/idle.tsv"; : >"$WORK/gzip.tsv"
mkdir -p "$OUT/pages"
start_nginx

bench_unchanged() {  # backend N
  local backend=$1 n=$2 uri kind page url bytes gz
  uri=$(copy_database "$backend" "$n")
  start_server "$uri" "$n"
  for kind in "${KINDS[@]}"; do
    page=${PAGE["$n $kind"]}
    url="http://127.0.0.1:$SERVER_PORT/?p=$page"
    curl -sf -o "$OUT/pages/$backend-$n-$kind.html" "$url"
    bytes=$(stat -c %s "$OUT/pages/$backend-$n-$kind.html")
    gz=$(curl -sf -H 'Accept-Encoding: gzip' -o /dev/null -w '%{size_download}' "$url")
    log "$backend $n $kind (p=$page, $bytes bytes): unchanged database"
    echo "$backend $n $kind $page $bytes $gz $(measure "$url")" >>"$WORK/static.tsv"
    # nginx serves the same bytes, measured right after (the machine's other load drifts).
    cp "$OUT/pages/$backend-$n-$kind.html" "$WORK/nginx/html/$backend-$n-$kind.html"
    chmod a+r "$WORK/nginx/html/$backend-$n-$kind.html"
    wait_http "http://127.0.0.1:$NGINX_PORT/$backend-$n-$kind.html" || { cat "$WORK/nginx/logs/error.log" >&2; exit 1; }
    log "nginx $n $kind"
    echo "$backend $n $kind $(measure "http://127.0.0.1:$NGINX_PORT/$backend-$n-$kind.html")" >>"$WORK/nginx.tsv"
    if [[ " $GZIP_SIZES " == *" $n "* ]]; then
      # Clients that accept gzip (phones do): the same 50 connections; nginx sends the same
      # compressed bytes, kept beside the page (gzip_static), so neither compresses per request.
      curl -sf -H 'Accept-Encoding: gzip' -o "$WORK/nginx/html/$backend-$n-$kind.html.gz" "$url"
      chmod a+r "$WORK/nginx/html/$backend-$n-$kind.html.gz"
      log "$backend $n $kind: unchanged database, gzip clients ($gz bytes)"
      local ours theirs
      ours=$(measure "$url" -H 'Accept-Encoding: gzip')
      log "nginx $n $kind, gzip clients"
      theirs=$(measure "http://127.0.0.1:$NGINX_PORT/$backend-$n-$kind.html" -H 'Accept-Encoding: gzip')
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
    uri=$(copy_database "$backend" "$n")
    start_server "$uri" "$n"
    "$GL" demo-score --db "$uri" --rate "$SCORE_RATE" >"$WORK/score.log" 2>&1 &
    scorer=$!
    PIDS+=("$scorer")
    sleep 1
    log "$backend $n $kind: database changing $SCORE_RATE routines/s"
    local result
    result=$(measure "http://127.0.0.1:$SERVER_PORT/?p=$page")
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
  uri=$(copy_database "$backend" "$n")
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
  uri=$(copy_database "$backend" "$n")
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
  for backend in $BACKENDS; do drop_database "$backend" "$( [ "$backend" = sqlite ] && echo "$WORK/d$n.sqlite" || pg_uri "d$n")"; done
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
