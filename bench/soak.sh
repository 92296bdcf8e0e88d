#!/usr/bin/env bash
# Soak: the service under mixed page requests while demo-score keeps writing, its memory
# sampled every 10 s; reports the growth of the resident set after the warm-up.
#   bench/soak.sh [MINUTES]   (default 10)
# Everything runs on 127.0.0.1; every process the script starts is stopped when it ends.
# Environment: BUILD_DIR (default build-release), GYMNASTS (1000), PHONES (1000), INTERVAL (2 s),
# SCORE_RATE (5 routines/s), WARMUP (60 s).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
MINUTES=${1:-10}
BUILD=${BUILD_DIR:-$ROOT/build-release}
GYMNASTS=${GYMNASTS:-1000}; PHONES=${PHONES:-1000}; INTERVAL=${INTERVAL:-2}; SCORE_RATE=${SCORE_RATE:-5}
WARMUP=${WARMUP:-60}
GL=$BUILD/bin/galvora-live
[ -x "$GL" ] || { echo "build $GL first (bench/run.sh builds it)" >&2; exit 1; }
. "$ROOT/bench/lib.sh"
work_dir soak

demo_database sqlite soak "$GYMNASTS" "$WORK/pages.txt"
PAGES=$(queue_length "$WORK/pages.txt")
TARGETS=$(seq 0 $((PAGES - 1)) | sed 's|^|/?p=|' | paste -sd, -)
PORT=$(free_port)
serve_start "$PORT" "$WORK/serve.log" / --db "$WORK/soak.sqlite" --queue "$WORK/pages.txt" --meet 1
SERVER=$SERVER_PID
"$GL" demo-score --db "$WORK/soak.sqlite" --rate "$SCORE_RATE" >"$WORK/score.log" 2>&1 &
PIDS+=("$!")
SECONDS_TOTAL=$((MINUTES * 60))
python3 "$ROOT/bench/phones.py" 127.0.0.1 "$PORT" "$PHONES" "$INTERVAL" "$SECONDS_TOTAL" "$TARGETS" \
  >"$WORK/phones.out" &
PHONES_PID=$!
PIDS+=("$PHONES_PID")
: >"$WORK/rss.tsv"
for ((t = 0; t <= SECONDS_TOTAL; t += 10)); do
  echo "$t $(awk '/^VmRSS:/ {print $2}' "/proc/$SERVER/status") $(awk '/^Threads:/ {print $2}' "/proc/$SERVER/status")" \
    >>"$WORK/rss.tsv"
  sleep 10
done
wait "$PHONES_PID" || true
echo "# soak: $MINUTES min, $GYMNASTS gymnasts, $PAGES pages, $PHONES phones every $INTERVAL s, demo-score $SCORE_RATE/s"
echo "# phones: answers/s expected/s p50_ms p99_ms max_ms errors"
cat "$WORK/phones.out"
echo "# seconds rss_kB threads"
cat "$WORK/rss.tsv"
awk -v w="$WARMUP" '$1 >= w { if (!n++) first = $2; last = $2; if ($2 > max) max = $2; if (min == "" || $2 < min) min = $2 }
  END { printf "# after %d s warm-up: first %.1f MB, last %.1f MB, growth %.1f MB, range %.1f MB\n",
        w, first / 1024, last / 1024, (last - first) / 1024, (max - min) / 1024 }' "$WORK/rss.tsv"
