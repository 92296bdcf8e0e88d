# shellcheck shell=bash
# What the benchmark scripts in bench/ share; sourced (`. "$ROOT/bench/lib.sh"`), never run.
# A script sets ROOT (the checkout) first, and GL (galvora-live) or BUILD before the functions that
# use them. work_dir makes the script's folder WORK and has everything the script started through
# these functions stopped at exit: the processes in PIDS, the PostgreSQL clusters in CLUSTERS (in
# reverse order: standbys before their primary), then WORK itself is removed (kept when KEEP is set).
# Everything runs on 127.0.0.1.

PGBIN=/usr/lib/postgresql/15/bin
PIDS=()
CLUSTERS=()
WORK=

log() { printf '%s  %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
load() { cut -d' ' -f1 /proc/loadavg; }  # the load average of the last minute

require_tools() {  # TOOL...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
  done
}

# --- the work folder and the clean-up -----------------------------------------------------------
bench_cleanup() {
  local pid i
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ((i = ${#CLUSTERS[@]} - 1; i >= 0; i--)); do
    "$ROOT/scripts/test-pg.sh" stop "${CLUSTERS[$i]}" >/dev/null 2>&1 || true
  done
  [ -n "$WORK" ] || return 0
  if [ -n "${KEEP:-}" ]; then echo "kept $WORK" >&2; else rm -rf "$WORK"; fi
}

work_dir() {  # NAME: WORK=/tmp/galvora-NAME.XXXXXX, readable by nginx's workers
  WORK=$(mktemp -d "/tmp/galvora-$1.XXXXXX")
  chmod 755 "$WORK"
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
}

forget_pid() {  # PID: drops a stopped process from the clean-up list
  local keep=() pid
  for pid in "${PIDS[@]}"; do [ "$pid" = "$1" ] || keep+=("$pid"); done
  PIDS=("${keep[@]}")
}

stop_pid() {  # PID
  kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  forget_pid "$1"
}

# --- ports, answers, the build ------------------------------------------------------------------
free_port() {
  # Below the kernel's range for outgoing connections (32768 and up), whose local ends could
  # take the port between this check and the server's bind.
  local port=$(( 20000 + RANDOM % 12000 ))
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}

wait_http() {  # URL: waits until it answers 200 (30 s at most)
  local i
  for i in $(seq 1 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$1" || true)" = 200 ] && return 0
    sleep 0.1
  done
  echo "no answer from $1" >&2
  return 1
}

build_release() {  # TARGET...: BUILD as a Release build with the benchmark helpers
  log "building Release into $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGALVORA_BENCH=ON -DGALVORA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target "$@" -j "$(nproc)" >/dev/null
}

raise_file_limit() {  # N: the open-file limit of this shell and what it starts
  ulimit -n "$1" || { echo "cannot raise the open-file limit to $1" >&2; exit 1; }
}

# --- the server under test ----------------------------------------------------------------------
# serve_start PORT LOG READY_PATH SERVE_ARGUMENT...: `serve` on 127.0.0.1:PORT, its output in LOG,
# with the open-file limit SERVER_FILES when that is set. Sets SERVER_PID and SERVER_PORT once
# READY_PATH answers 200; else shows LOG and exits.
SERVER_PID=; SERVER_PORT=
serve_start() {
  local port=$1 log=$2 ready=$3
  shift 3
  ( if [ -n "${SERVER_FILES:-}" ]; then raise_file_limit "$SERVER_FILES"; fi
    exec "$GL" serve --port "$port" --bind 127.0.0.1 "$@" ) >"$log" 2>&1 &
  SERVER_PID=$!
  SERVER_PORT=$port
  PIDS+=("$SERVER_PID")
  wait_http "http://127.0.0.1:$port$ready" || { cat "$log" >&2; exit 1; }
}
serve_stop() { stop_pid "$SERVER_PID"; SERVER_PID=; }

# The number (from 0) of the first entry of the page queue FILE that contains TITLE; fails when none does.
queue_page() {  # FILE TITLE
  local line
  line=$(grep -v '^#' "$1" | grep -v '^[[:space:]]*$' | grep -nF -- "$2" | head -1 | cut -d: -f1)
  [ -n "$line" ] || { echo "no $2 page in the demo queue" >&2; return 1; }
  echo $((line - 1))
}
queue_length() { grep -v '^#' "$1" | grep -cv '^[[:space:]]*$'; }  # FILE: its page entries

first_gymnast() {  # URL: the number of the first gymnast listed on that page
  curl -s "$1" | grep -o '<td class="num">[0-9]*' | head -1 | grep -o '[0-9]*$'
}

# wrk_measure URL [wrk options such as -H HEADER] -> "requests/s p50_ms p99_ms non2xx errors"
# (THREADS threads, CONNECTIONS connections, DURATION seconds).
wrk_measure() {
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

# --- nginx --------------------------------------------------------------------------------------
# nginx_conf DIR CONNECTIONS MAIN HTTP: DIR/nginx.conf for a foreground nginx of 2 workers of
# CONNECTIONS connections each, its pid, error log (DIR/logs) and temporary files (DIR/tmp) in DIR;
# MAIN: more top-level lines ("" for none), HTTP: the http block's own lines.
nginx_conf() {
  local dir=$1 temps="" module
  mkdir -p "$dir/logs" "$dir/tmp"
  chmod -R a+rX "$dir"
  for module in fastcgi proxy scgi uwsgi; do
    nginx -V 2>&1 | grep -q -- "--without-http_${module}_module" || temps+="  ${module}_temp_path $dir/tmp;"$'\n'
  done
  cat >"$dir/nginx.conf" <<EOF
worker_processes 2;
${3:+$3
}daemon off;
pid $dir/nginx.pid;
error_log $dir/logs/error.log warn;
events { worker_connections $2; }
http {
  client_body_temp_path $dir/tmp;
$temps$4
}
EOF
}

# nginx_static_conf DIR PORT [SERVER_LINE...]: nginx_conf for the files of DIR/html on
# 127.0.0.1:PORT as text/html, access log off, connections kept alive; SERVER_LINEs go in the server block.
nginx_static_conf() {
  local dir=$1 port=$2 more="" line
  shift 2
  for line in "$@"; do more+="    $line"$'\n'; done
  mkdir -p "$dir/html"
  nginx_conf "$dir" 1024 "" "  access_log off;
  default_type text/html;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_timeout 65;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$port;
    root $dir/html;
$more  }"
}

nginx_start() {  # DIR: runs the nginx of DIR/nginx.conf; sets NGINX_PID
  nginx -p "$1" -c "$1/nginx.conf" &
  NGINX_PID=$!
  PIDS+=("$NGINX_PID")
}

# --- PostgreSQL and the demo databases ----------------------------------------------------------
pg_start() {  # DIR: a throwaway cluster (scripts/test-pg.sh) in DIR; sets PGCONN
  CLUSTERS+=("$1")
  "$ROOT/scripts/test-pg.sh" start "$1" >/dev/null
  PGCONN=$(cat "$1/conninfo")
}
pg_standby() {  # PRIMARY_DIR DIR: a hot standby of that cluster, streaming from it
  CLUSTERS+=("$2")
  "$ROOT/scripts/test-pg.sh" standby "$1" "$2" >/dev/null
}
sql() { "$PGBIN/psql" -X -q -A -t -v ON_ERROR_STOP=1 "$1" -c "$2"; }  # CONNINFO SQL -> the value
psql_admin() { sql "$PGCONN" "$1" >/dev/null; }  # SQL, on the cluster of pg_start
pg_uri() { echo "${PGCONN/dbname=postgres/dbname=$1}"; }  # NAME: that database of the cluster

# A database NAME of BACKEND (sqlite: $WORK/NAME.sqlite; pg: database NAME of the cluster).
db_uri() {  # BACKEND NAME
  if [ "$1" = sqlite ]; then echo "$WORK/$2.sqlite"; else pg_uri "$2"; fi
}
demo_database() {  # BACKEND NAME GYMNASTS PAGES: the demo meet (seed 1), its page queue in PAGES
  local target=(--out "$WORK/$2.sqlite")
  if [ "$1" != sqlite ]; then psql_admin "create database $2"; target=(--pg "$(pg_uri "$2")"); fi
  "$GL" demo-db "${target[@]}" --gymnasts "$3" --seed 1 --pages "$4" >/dev/null
}
copy_database() {  # BACKEND FROM TO -> prints the URI of TO, a copy of FROM
  if [ "$1" = sqlite ]; then cp "$WORK/$2.sqlite" "$WORK/$3.sqlite"; else psql_admin "create database $3 template $2"; fi
  db_uri "$1" "$3"
}
drop_database() {  # BACKEND URI
  if [ "$1" = sqlite ]; then rm -f "$2" "$2-wal" "$2-shm"
  else psql_admin "drop database if exists ${2##*dbname=}"; fi
}
