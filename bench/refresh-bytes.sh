#!/usr/bin/env bash
# Bytes a spectator's refresh costs: the response (status line, headers and body, as received)
# to a browser's revalidating request (gzip, If-None-Match with the tag it holds) for an
# unchanged page and for a page a judge's score correction has changed meanwhile.
#   bench/refresh-bytes.sh [PATH/TO/galvora-live]     (default: build/bin/galvora-live)
# Everything runs on 127.0.0.1; the processes the script starts are stopped when it ends.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GL=${1:-$ROOT/build/bin/galvora-live}
. "$ROOT/bench/lib.sh"
PORT=${PORT:-18391}
work_dir refresh-bytes
"$GL" demo-db --out "$WORK/demo.sqlite" --gymnasts 300 --seed 7 >/dev/null
serve_start "$PORT" "$WORK/serve.log" / --db "$WORK/demo.sqlite"
base="http://127.0.0.1:$PORT"

# The response's size in bytes (head + body as sent) and its ETag.
fetch() {  # URL TAG
  rm -f "$WORK/body" "$WORK/head"; touch "$WORK/body"
  curl -s -o "$WORK/body" -D "$WORK/head" -H 'Accept-Encoding: gzip' ${2:+-H "If-None-Match: $2"} "$1" >/dev/null
  local status bytes tag
  status=$(head -1 "$WORK/head" | cut -d' ' -f2)
  bytes=$(( $(wc -c < "$WORK/head") + $(wc -c < "$WORK/body") ))
  tag=$(grep -i '^etag:' "$WORK/head" | cut -d' ' -f2 | tr -d '\r')
  echo "$status $bytes $tag"
}
leader=$(first_gymnast "$base/?p=$(queue_page "$WORK/demo-pages.txt" '[Women - Vault][Events]')")
printf '%-20s %10s %10s %10s\n' page first unchanged changed
for title in '[Women - Vault][Events]' '[Women - AA][Events]' '[Women - Meet][Events]' '[Women - Team by Gym]' \
             '[Women - Rotations by Squad]'; do
  p=$(queue_page "$WORK/demo-pages.txt" "$title")
  read -r s1 b1 tag < <(fetch "$base/?p=$p")
  read -r s2 b2 _ < <(fetch "$base/?p=$p" "$tag")
  # A judge corrects the vault score of the Vault page's leader: the next refresh brings the page.
  sqlite3 "$WORK/demo.sqlite" "update gymnasts set e1final = e1final - 0.025, e1s1 = e1s1 - 0.025, aa = aa - 0.025
                               where meetid = 1 and num = $leader"
  read -r s3 b3 _ < <(fetch "$base/?p=$p" "$tag")
  name=$(echo "$title" | sed 's/^\[Women - \([^]]*\)\].*/\1/')
  printf '%-20s %4s %5s %4s %5s %4s %5s\n' "$name" "$s1" "$b1" "$s2" "$b2" "$s3" "$b3"
done
