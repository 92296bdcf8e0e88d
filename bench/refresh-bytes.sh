#!/usr/bin/env bash
# Bytes a spectator's refresh costs: the response (status line, headers and body, as received)
# to a browser's revalidating request (gzip, If-None-Match with the tag it holds) for an
# unchanged page and for a page a judge's score correction has changed meanwhile.
#   bench/refresh-bytes.sh [PATH/TO/galvora-live]     (default: build/bin/galvora-live)
# Everything runs on 127.0.0.1; the processes the script starts are stopped when it ends.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build/bin/galvora-live}
PORT=${PORT:-18391}
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
"$BIN" demo-db --out "$work/demo.sqlite" --gymnasts 300 --seed 7 >/dev/null
"$BIN" serve --db "$work/demo.sqlite" --port "$PORT" --bind 127.0.0.1 >/dev/null 2>&1 &
pid=$!
base="http://127.0.0.1:$PORT"
for _ in $(seq 1 50); do curl -s -o /dev/null "$base/" && break; sleep 0.2; done

# The response's size in bytes (head + body as sent) and its ETag.
fetch() {  # URL TAG
  rm -f "$work/body" "$work/head"; touch "$work/body"
  curl -s -o "$work/body" -D "$work/head" -H 'Accept-Encoding: gzip' ${2:+-H "If-None-Match: $2"} "$1" >/dev/null
  local status bytes tag
  status=$(head -1 "$work/head" | cut -d' ' -f2)
  bytes=$(( $(wc -c < "$work/head") + $(wc -c < "$work/body") ))
  tag=$(grep -i '^etag:' "$work/head" | cut -d' ' -f2 | tr -d '\r')
  echo "$status $bytes $tag"
}
page_of() { grep -v '^#' "$work/demo-pages.txt" | grep -v '^\s*$' | grep -n -F "$1" | head -1 | cut -d: -f1; }
leader=$(curl -s "$base/?p=$(( $(page_of '[Women - Vault][Events]') - 1 ))" | grep -o '<td class="num">[0-9]*' | head -1 |
         grep -o '[0-9]*$')
printf '%-20s %10s %10s %10s\n' page first unchanged changed
for title in '[Women - Vault][Events]' '[Women - AA][Events]' '[Women - Meet][Events]' '[Women - Team by Gym]' \
             '[Women - Rotations by Squad]'; do
  p=$(( $(page_of "$title") - 1 ))
  read -r s1 b1 tag < <(fetch "$base/?p=$p")
  read -r s2 b2 _ < <(fetch "$base/?p=$p" "$tag")
  # A judge corrects the vault score of the Vault page's leader: the next refresh brings the page.
  sqlite3 "$work/demo.sqlite" "update gymnasts set e1final = e1final - 0.025, e1s1 = e1s1 - 0.025, aa = aa - 0.025
                               where meetid = 1 and num = $leader"
  read -r s3 b3 _ < <(fetch "$base/?p=$p" "$tag")
  name=$(echo "$title" | sed 's/^\[Women - \([^]]*\)\].*/\1/')
  printf '%-20s %4s %5s %4s %5s %4s %5s\n' "$name" "$s1" "$b1" "$s2" "$b2" "$s3" "$b3"
done
