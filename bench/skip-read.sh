#!/usr/bin/env bash
# Kept pages on SQLite with and without the change-token read: two servers over two copies of the
# same demo database, one copy with a second name (a hard link), where the write watch cannot
# vouch and every request reads the token, the other without, where requests skip the read while
# nothing is written. Each page kind is asked of both, then of nginx serving the same bytes, one
# right after the other (the machine's other load drifts).
#   bench/skip-read.sh     SIZES (default "300 1000") gymnasts, DURATION (default 8) s a cell;
#                          prints a markdown table (about 2.5 minutes per size)
# Everything runs on 127.0.0.1; every process the script starts is stopped when it ends.
# Environment: BUILD_DIR (default build-release, built here as Release).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build-release}
SIZES=${SIZES:-300 1000}
DURATION=${DURATION:-8}
THREADS=2
CONNECTIONS=50
KINDS=(apparatus AA meet team combined rotation)
declare -A TITLE=(
  [apparatus]='[Women - Vault][Events]'
  [AA]='[Women - AA][Events]'
  [meet]='[Women - Meet][Events]'
  [team]='[Women - Team by Gym][Team]'
  [combined]='[Women - AA Combined][Events]'
  [rotation]='[Women - Rotations by Rotation][Rotations]'
)
MEET=1

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install wrk nginx-light curl)" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/galvora-skip-read.XXXXXX)
chmod 755 "$WORK"
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
log() { printf '%s  %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

free_port() {  # below the kernel's range for outgoing connections
  local port=$(( 20000 + RANDOM % 12000 ))
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}
wait_http() {
  local i
  for i in $(seq 1 300); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$1" || true)" = 200 ] && return 0
    sleep 0.1
  done
  echo "no answer from $1" >&2
  return 1
}
# wrk URL -> "requests/s p99_ms non2xx+errors"
measure() {
  wrk -t"$THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --latency "$1" 2>&1 | awk '
    function ms(v) {
      if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
      if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
      if (v ~ /s$/) return substr(v, 1, length(v) - 1) * 1000
      return v + 0
    }
    $1 == "99%" { p99 = ms($2) }
    /^Requests\/sec:/ { rps = $2 }
    /Non-2xx or 3xx responses:/ { bad = $NF }
    /Socket errors:/ { gsub(/,/, ""); err = $4 + $6 + $8 + $10 }
    END { printf "%.0f %.2f %d\n", rps, p99, bad + err }'
}

log "building Release into $BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGALVORA_BENCH=ON -DGALVORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target galvora-live -j "$(nproc)" >/dev/null
GL=$BUILD/bin/galvora-live

NG=$WORK/nginx
mkdir -p "$NG/html" "$NG/logs" "$NG/tmp"
chmod -R a+rX "$NG"
NGINX_PORT=$(free_port)
temps=""
for module in fastcgi proxy scgi uwsgi; do
  nginx -V 2>&1 | grep -q -- "--without-http_${module}_module" || temps+="  ${module}_temp_path $NG/tmp;"$'\n'
done
cat >"$NG/nginx.conf" <<CONF
worker_processes 2;
daemon off;
pid $NG/nginx.pid;
error_log $NG/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  default_type text/html;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_timeout 65;
  keepalive_requests 1000000;
  client_body_temp_path $NG/tmp;
$temps
  server { listen 127.0.0.1:$NGINX_PORT; root $NG/html; }
}
CONF
nginx -p "$NG" -c "$NG/nginx.conf" &
PIDS+=("$!")

start_server() {  # DB N -> prints the port
  local port
  port=$(free_port)
  "$GL" serve --db "$1" --queue "$WORK/pages-$2.txt" --port "$port" --bind 127.0.0.1 --meet "$MEET" \
    >"$1.log" 2>&1 &
  PIDS+=("$!")
  wait_http "http://127.0.0.1:$port/?p=-1" >&2 || { cat "$1.log" >&2; exit 1; }
  echo "$port"
}

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
echo "| gymnasts | page | bytes | read req/s | skip req/s | skip/read | nginx req/s | read/nginx | skip/nginx | read p99 ms | skip p99 ms | nginx p99 ms | errors |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in $SIZES; do
  log "demo meet of $n gymnasts"
  "$GL" demo-db --out "$WORK/read-$n.sqlite" --gymnasts "$n" --seed 1 --pages "$WORK/pages-$n.txt" >/dev/null
  cp "$WORK/read-$n.sqlite" "$WORK/skip-$n.sqlite"
  ln "$WORK/read-$n.sqlite" "$WORK/read-$n-second-name.sqlite"
  read_port=$(start_server "$WORK/read-$n.sqlite" "$n")
  skip_port=$(start_server "$WORK/skip-$n.sqlite" "$n")
  for kind in "${KINDS[@]}"; do
    line=$(grep -v '^#' "$WORK/pages-$n.txt" | grep -v '^[[:space:]]*$' | grep -nF -- "${TITLE[$kind]}" | head -1 | cut -d: -f1)
    page=$((line - 1))
    curl -sf -o "$NG/html/$n-$kind.html" "http://127.0.0.1:$skip_port/?p=$page"
    cmp -s "$NG/html/$n-$kind.html" <(curl -sf "http://127.0.0.1:$read_port/?p=$page") ||
      { echo "the two servers' $kind pages differ" >&2; exit 1; }
    chmod a+r "$NG/html/$n-$kind.html"
    bytes=$(stat -c %s "$NG/html/$n-$kind.html")
    log "$n $kind ($bytes bytes): token read, token skipped, nginx"
    read -r r_rps r_p99 r_bad <<<"$(measure "http://127.0.0.1:$read_port/?p=$page")"
    read -r s_rps s_p99 s_bad <<<"$(measure "http://127.0.0.1:$skip_port/?p=$page")"
    read -r g_rps g_p99 g_bad <<<"$(measure "http://127.0.0.1:$NGINX_PORT/$n-$kind.html")"
    awk -v n="$n" -v k="$kind" -v b="$bytes" -v r="$r_rps" -v s="$s_rps" -v g="$g_rps" \
        -v rp="$r_p99" -v sp="$s_p99" -v gp="$g_p99" -v e="$((r_bad + s_bad + g_bad))" \
      'BEGIN { printf "| %s | %s | %s | %s | %s | %.2f | %s | %.2f | %.2f | %s | %s | %s | %s |\n",
               n, k, b, r, s, s / r, g, r / g, s / g, rp, sp, gp, e }'
  done
  for pid in "${PIDS[@]:1}"; do kill -TERM "$pid"; wait "$pid" 2>/dev/null || true; done
  PIDS=("${PIDS[0]}")
done
echo
echo "Load average before: $LOAD_BEFORE; after: $(cut -d' ' -f1-3 /proc/loadavg). Commit $(git -C "$ROOT" rev-parse --short HEAD)."
