#!/usr/bin/env bash
# Screenshots of a page at phone (360x740) and scoreboard (1920x1080) size, with Debian's chromium.
#   scripts/screenshot.sh [URL] [OUT_DIR]
# Default: the demo's first all-around page on a running `galvora-live serve` at 127.0.0.1:8080.
# SIZES="390,844 1920,1080" picks the window sizes; DARK=1 asks for the dark colour scheme.
set -euo pipefail
url=${1:-}
out=${2:-screenshots}
if [ -z "$url" ]; then
  queue="${XDG_DATA_HOME:-$HOME/.local/share}/galvora-live/demo-pages.txt"
  page=0
  if [ -f "$queue" ]; then
    page=$(grep -v '^#' "$queue" | grep -v '^\s*$' | grep -n '\]\[Events\]\[AA\]' | head -1 | cut -d: -f1)
    page=$(( ${page:-1} - 1 ))
  fi
  url="http://127.0.0.1:8080/?p=$page"
fi
mkdir -p "$out"
dark=()
suffix=
if [ "${DARK:-0}" = 1 ]; then dark=(--force-dark-mode --blink-settings=preferredColorScheme=0); suffix=-dark; fi
for size in ${SIZES:-360,740 1920,1080}; do
  profile=$(mktemp -d)
  chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$profile" \
    "${dark[@]}" --window-size="$size" --screenshot="$out/page-${size/,/x}$suffix.png" "$url" >/dev/null 2>&1
  rm -rf "$profile"
  echo "$out/page-${size/,/x}$suffix.png"
done
