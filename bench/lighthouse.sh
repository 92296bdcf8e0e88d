#!/usr/bin/env bash
# Lighthouse scores (performance, accessibility, best practices, SEO) of the demo's pages, on a
# phone and on a desktop, with the system's Chromium. Lighthouse comes from npm, pinned by
# bench/lighthouse/package-lock.json.
#   bench/lighthouse.sh [PATH/TO/galvora-live]     (default: build/bin/galvora-live; FORMS="mobile" for phones only)
# Everything runs on 127.0.0.1; the server the script starts is stopped when it ends. Prints one
# line per page and form factor; the full reports are left in bench/out/lighthouse/.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GL=${1:-$ROOT/build/bin/galvora-live}
. "$ROOT/bench/lib.sh"
OUT=$ROOT/bench/out/lighthouse
PORT=${PORT:-18390}
export CHROME_PATH=${CHROME_PATH:-/usr/bin/chromium}
(cd "$ROOT/bench/lighthouse" && [ -d node_modules/lighthouse ] || npm ci --no-audit --no-fund --loglevel=error)
LH="$ROOT/bench/lighthouse/node_modules/.bin/lighthouse"

work_dir lighthouse
"$GL" demo-db --out "$WORK/demo.sqlite" --gymnasts 300 --seed 7 >/dev/null
serve_start "$PORT" "$WORK/serve.log" / --db "$WORK/demo.sqlite"
base="http://127.0.0.1:$PORT"

# The first demo page whose entry starts with this title.
number() { queue_page "$WORK/demo-pages.txt" "$1"; }
vault=$(number '[Women - Vault][Events]')
team=$(number '[Women - Team by Gym]')
meet=$(number '[Women - Meet][Events]')
rotation=$(number '[Women - Rotations by Squad]')
declare -a NAMES=(home apparatus meet team rotation board search qr)
declare -A URLS=(
  [home]="$base/"
  [apparatus]="$base/?p=$vault"
  [meet]="$base/?p=$meet"
  [team]="$base/?p=$team"
  [rotation]="$base/?p=$rotation"
  [board]="$base/?board"
  [search]="$base/?find=$(first_gymnast "$base/?p=$vault")"
  [qr]="$base/?qr"
)
mkdir -p "$OUT"
printf '%-10s %-8s %5s %5s %5s %5s %6s %5s\n' page form perf a11y best seo tbt_ms cls
for name in "${NAMES[@]}"; do
  for form in ${FORMS:-mobile desktop}; do
    preset=()
    [ "$form" = desktop ] && preset=(--preset=desktop)
    report="$OUT/$name-$form.json"
    "$LH" "${URLS[$name]}" "${preset[@]}" --quiet --output=json --output-path="$report" \
      --chrome-flags="--headless=new --no-sandbox --disable-gpu --no-first-run --disable-background-networking" \
      --max-wait-for-load=20000 >/dev/null 2>&1 || true
    node -e '
      const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
      const s = (k) => r.categories[k] && r.categories[k].score !== null ? Math.round(r.categories[k].score * 100) : "-";
      const fails = [];
      for (const c of Object.values(r.categories))
        for (const ref of c.auditRefs) {
          const a = r.audits[ref.id];
          if (ref.weight > 0 && a.score !== null && a.score < 1) fails.push(ref.id);
        }
      console.log([process.argv[2].padEnd(10), process.argv[3].padEnd(8), ...["performance", "accessibility",
        "best-practices", "seo"].map((k) => String(s(k)).padStart(5)),
        String(Math.round(r.audits["total-blocking-time"].numericValue)).padStart(6),
        String(Math.round(r.audits["cumulative-layout-shift"].numericValue * 1000) / 1000).padStart(5)].join(" ") +
        (fails.length ? "   " + [...new Set(fails)].join(",") : ""));
    ' "$report" "$name" "$form" 2>/dev/null || printf '%-10s %-8s  no report\n' "$name" "$form"
  done
done
