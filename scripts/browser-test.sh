#!/usr/bin/env bash
# Headless Chromium checks against a served demo meet.
#   browser-test.sh PATH/TO/galvora-live
set -euo pipefail
bin=${1:?path to galvora-live}
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here/tests/browser"
[ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" demo-db --out "$work/demo.sqlite" --gymnasts 120 >/dev/null
GALVORA_BIN="$bin" GALVORA_DB="$work/demo.sqlite" GALVORA_QUEUE="$work/demo-pages.txt" \
  node --test ${GALVORA_TESTS:-rotation_clicks.test.mjs spectator_pages.test.mjs phone_pages.test.mjs spectator_phone.test.mjs security_policy.test.mjs live_push.test.mjs older_pages.test.mjs}
