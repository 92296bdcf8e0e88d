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
. "$ROOT/bench/lib.sh"

require_tools wrk nginx curl
work_dir skip-read

build_release galvora-live
GL=$BUILD/bin/galvora-live

NG=$WORK/nginx
NGINX_PORT=$(free_port)
nginx_static_conf "$NG" "$NGINX_PORT"
nginx_start "$NG"

start_server() {  # NAME N: serves $WORK/NAME.sqlite; sets SERVER_PID and SERVER_PORT
  serve_start "$(free_port)" "$WORK/$1.log" "/?p=-1" --db "$WORK/$1.sqlite" --queue "$WORK/pages-$2.txt" --meet "$MEET"
}

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
echo "| gymnasts | page | bytes | read req/s | skip req/s | skip/read | nginx req/s | read/nginx | skip/nginx | read p99 ms | skip p99 ms | nginx p99 ms | errors |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in $SIZES; do
  log "demo meet of $n gymnasts"
  demo_database sqlite "read-$n" "$n" "$WORK/pages-$n.txt"
  cp "$WORK/read-$n.sqlite" "$WORK/skip-$n.sqlite"
  ln "$WORK/read-$n.sqlite" "$WORK/read-$n-second-name.sqlite"
  start_server "read-$n" "$n"
  read_pid=$SERVER_PID read_port=$SERVER_PORT
  start_server "skip-$n" "$n"
  skip_pid=$SERVER_PID skip_port=$SERVER_PORT
  for kind in "${KINDS[@]}"; do
    page=$(queue_page "$WORK/pages-$n.txt" "${TITLE[$kind]}")
    curl -sf -o "$NG/html/$n-$kind.html" "http://127.0.0.1:$skip_port/?p=$page"
    cmp -s "$NG/html/$n-$kind.html" <(curl -sf "http://127.0.0.1:$read_port/?p=$page") ||
      { echo "the two servers' $kind pages differ" >&2; exit 1; }
    chmod a+r "$NG/html/$n-$kind.html"
    bytes=$(stat -c %s "$NG/html/$n-$kind.html")
    log "$n $kind ($bytes bytes): token read, token skipped, nginx"
    read -r r_rps _ r_p99 r_bad r_err <<<"$(wrk_measure "http://127.0.0.1:$read_port/?p=$page")"
    read -r s_rps _ s_p99 s_bad s_err <<<"$(wrk_measure "http://127.0.0.1:$skip_port/?p=$page")"
    read -r g_rps _ g_p99 g_bad g_err <<<"$(wrk_measure "http://127.0.0.1:$NGINX_PORT/$n-$kind.html")"
    awk -v n="$n" -v k="$kind" -v b="$bytes" -v r="$r_rps" -v s="$s_rps" -v g="$g_rps" -v rp="$r_p99" -v sp="$s_p99" \
        -v gp="$g_p99" -v e="$((r_bad + r_err + s_bad + s_err + g_bad + g_err))" \
      'BEGIN { printf "| %s | %s | %s | %s | %s | %.2f | %s | %.2f | %.2f | %s | %s | %s | %s |\n",
               n, k, b, r, s, s / r, g, r / g, s / g, rp, sp, gp, e }'
  done
  stop_pid "$read_pid"
  stop_pid "$skip_pid"
done
echo
echo "Load average before: $LOAD_BEFORE; after: $(cut -d' ' -f1-3 /proc/loadavg). Commit $(git -C "$ROOT" rev-parse --short HEAD)."
