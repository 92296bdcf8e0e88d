#!/usr/bin/env bash
# Pictures of the operator window on the demo meet, without a desktop (Qt's offscreen platform,
# a 1366x728 screen): the window as it opens, and with a composed page queue (the demo's pages).
#   scripts/screenshot-console.sh [OUT.png]     (default screenshots/console.png; the second
#                                                picture is OUT-queue.png beside it)
# Builds first when the executables are missing (BUILD_DIR, default build).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-screenshots/console.png}
queue_out=${out%.png}-queue.png
bin=${BUILD_DIR:-build}/bin
[ -x "$bin/galvora-live-console" ] && [ -x "$bin/galvora-live" ] || scripts/build.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The screen of a 1366x768 laptop less a 40-pixel taskbar (SCREEN=WxH for another).
screen=${SCREEN:-1366x728}
cat >"$work/screen.json" <<EOF
{"screens": [{"name": "screen", "x": 0, "y": 0, "width": ${screen%x*}, "height": ${screen#*x}, "logicalDpi": 96}]}
EOF
"$bin/galvora-live" demo-db --out "$work/demo.sqlite" --gymnasts 300 >/dev/null
mkdir -p "$(dirname "$out")"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" \
  "$bin/galvora-live-console" --db "$work/demo.sqlite" --screenshot "$out"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" \
  "$bin/galvora-live-console" --db "$work/demo.sqlite" --open-queue "$work/demo-pages.txt" --screenshot "$queue_out"
echo "$out"
echo "$queue_out"
