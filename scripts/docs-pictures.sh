#!/usr/bin/env bash
# The README's pictures in docs/, made from the demo meet with the screenshot scripts:
#   docs/phone-apparatus.png  an apparatus page on a phone (360x740)
#   docs/hall-board.png       the hall scoreboard (1920x1080)
#   docs/operator-window.png  the operator window with the demo's page queue
# Builds first when the executables are missing (BUILD_DIR, default build).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
[ -x "$bin/galvora-live-console" ] && [ -x "$bin/galvora-live" ] || scripts/build.sh
work=$(mktemp -d)
serve_pid=
cleanup() {
  [ -z "$serve_pid" ] || kill "$serve_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p docs
"$bin/galvora-live" demo-db --out "$work/demo.sqlite" --gymnasts 300 >/dev/null
"$bin/galvora-live" serve --db "$work/demo.sqlite" --port 0 --bind 127.0.0.1 >"$work/serve.out" 2>&1 &
serve_pid=$!
url=
for _ in $(seq 200); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$work/serve.out" | head -n 1 || true)
  [ -n "$url" ] && break
  sleep 0.05
done
[ -n "$url" ] || { cat "$work/serve.out" >&2; exit 1; }
scripts/screenshot.sh "${url}?p=0" "$work/phone" >/dev/null        # the first page: an apparatus
cp "$work/phone/page-360x740.png" docs/phone-apparatus.png
scripts/screenshot.sh "${url}?board" "$work/board" >/dev/null
cp "$work/board/page-1920x1080.png" docs/hall-board.png
BUILD_DIR=${BUILD_DIR:-build} scripts/screenshot-console.sh "$work/window.png" >/dev/null
cp "$work/window-queue.png" docs/operator-window.png
ls -l docs/phone-apparatus.png docs/hall-board.png docs/operator-window.png
