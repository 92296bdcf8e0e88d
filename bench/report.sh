#!/usr/bin/env bash
# Turns the measurements bench/run.sh collected (the .tsv files in DIR) into Markdown tables
# and the list of targets met or not met.
#   report.sh DIR   (settings of the run come from the environment; see bench/run.sh)
set -euo pipefail
DIR=${1:?directory of the .tsv files}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BACKENDS=${BACKENDS:-sqlite pg}
for f in static changing nginx fresh rss phones idle gzip; do [ -f "$DIR/$f.tsv" ] || : >"$DIR/$f.tsv"; done

machine="$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo), $(nproc) CPUs, $(awk '/^MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo)"

echo "## Run of $(date '+%Y-%m-%d %H:%M') (${MODE:-full})"
echo
echo "- Machine: $machine; load average before the run: ${LOAD_BEFORE:-?}"
echo "- Commit: $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown); measured in ${ELAPSED:-?} s"
echo "- wrk --latency, ${THREADS:-2} threads, ${CONNECTIONS:-50} connections, ${DURATION:-10} s per cell, loopback," \
     "no gzip; nginx: the same bytes as static files, 2 workers, access log off, measured right after each of our cells"
echo "- changing: \`demo-score\` enters ${SCORE_RATE:-10} routines/s into meet 2 during the whole cell (every commit" \
     "makes every kept page stale); scored = routines entered during that cell"
echo "- fresh: time of one page request right after a commit; select: time of" \
     "\`select * from gymnasts where meetid = ${MEET:-1}\` reading every value, on the same database; each the" \
     "median and (in brackets) the minimum of the repetitions, taken alternately. The machine is shared with" \
     "other work, so the target is judged on the minima (the cost with the least interference); the medians" \
     "are shown beside them"
echo

# static.tsv:   backend N kind page bytes gzip_bytes rps p50 p99 non2xx errors
# changing.tsv: backend N kind rps p50 p99 non2xx errors scored
# nginx.tsv:    backend N kind rps p50 p99 non2xx errors (measured right after that backend's cell)
# fresh.tsv:    backend N kind fresh_ms select_ms rows_listed fresh_min_ms select_min_ms
# rss.tsv:      backend N phase kB
# phones.tsv:   backend N phones interval_s answers/s expected/s p50_ms p99_ms max_ms errors peak_kB
# idle.tsv:     backend N silent slowloris probes answered p50_ms p99_ms max_ms held_min threads rss_MB
# gzip.tsv:     backend N kind gzip_bytes rps p50 p99 non2xx errors, then nginx's rps p50 p99 non2xx errors
awk -v backends="$BACKENDS" '
  FILENAME ~ /nginx.tsv$/ { ng[$1 " " $2 " " $3] = $4; next }
  FILENAME ~ /changing.tsv$/ { ch[$1 " " $2 " " $3] = $4 " " $6 " " ($7 + $8) " " $9; next }
  FILENAME ~ /fresh.tsv$/ { fr[$1 " " $2 " " $3] = $4 " " $5 " " $6 " " $7 " " $8; next }
  FILENAME ~ /rss.tsv$/ { if ($4 > rss[$1 " " $2]) rss[$1 " " $2] = $4; next }
  { key = $1 " " $2 " " $3; order[++rows] = key; st[key] = $0 }
  END {
    nb = split(backends, bs, " ")
    for (b = 1; b <= nb; b++) {
      be = bs[b]
      printf "### %s\n\n", (be == "pg" ? "PostgreSQL" : "SQLite")
      print "| gymnasts | page | bytes | req/s | nginx req/s | ours/nginx | p50 ms | p99 ms | non-2xx | changing req/s | changing/nginx | changing p99 ms | changing non-2xx | scored | fresh ms (min) | select ms (min) | fresh/select (min) | rows listed |"
      print "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
      sizes = ""
      for (r = 1; r <= rows; r++) {
        split(st[order[r]], s, " ")
        if (s[1] != be) continue
        n = s[2]; k3 = order[r]; base = ng[k3] + 0
        if (index(" " sizes " ", " " n " ") == 0) sizes = sizes " " n
        split(ch[k3], c, " "); split(fr[k3], f, " ")
        ratio = (base > 0 ? sprintf("%.2f", s[7] / base) : "-")
        cratio = (base > 0 && c[1] != "" ? sprintf("%.2f", c[1] / base) : "-")
        fratio = (f[2] > 0 && f[5] > 0 ? sprintf("%.2f (%.2f)", f[1] / f[2], f[4] / f[5]) : "-")
        fms = (f[1] != "" ? sprintf("%s (%s)", f[1], f[4]) : "")
        sms = (f[2] != "" ? sprintf("%s (%s)", f[2], f[5]) : "")
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
          n, s[3], s[5], s[7], base, ratio, s[8], s[9], s[10] + s[11],
          c[1], cratio, c[2], c[3], c[4], fms, sms, fratio, f[3]
      }
      printf "\nPeak RSS (VmHWM) of the server under load:"
      ns = split(sizes, sz, " ")
      for (i = 1; i <= ns; i++) printf " %s gymnasts %.1f MB%s", sz[i], rss[be " " sz[i]] / 1024, (i < ns ? ";" : "")
      print "\n"
    }
  }' "$DIR/nginx.tsv" "$DIR/changing.tsv" "$DIR/fresh.tsv" "$DIR/rss.tsv" "$DIR/static.tsv"

echo "### Gzip (bytes on the wire for clients that accept it)"
echo
echo "| database | gymnasts | page | plain | gzip | saved | saved % |"
echo "|---|---:|---|---:|---:|---:|---:|"
awk '{ printf "| %s | %s | %s | %s | %s | %d | %.0f%% |\n", ($1 == "pg" ? "PostgreSQL" : "SQLite"), $2, $3, $5, $6,
       $5 - $6, ($5 > 0 ? 100 * ($5 - $6) / $5 : 0) }' "$DIR/static.tsv"
echo

if [ -s "$DIR/gzip.tsv" ]; then
  echo "### Gzip clients (wrk with \`Accept-Encoding: gzip\`, ${CONNECTIONS:-50} connections, database unchanged; nginx sends the same compressed bytes with gzip_static)"
  echo
  echo "| database | gymnasts | page | gzip bytes | req/s | nginx req/s | ours/nginx | p50 ms | p99 ms | nginx p99 ms | non-2xx |"
  echo "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  awk '{ printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %d |\n", ($1 == "pg" ? "PostgreSQL" : "SQLite"),
         $2, $3, $4, $5, $10, ($10 > 0 ? sprintf("%.2f", $5 / $10) : "-"), $6, $7, $12, $8 + $9 }' "$DIR/gzip.tsv"
  echo
fi

if [ -s "$DIR/phones.tsv" ]; then
  echo "### Phones (bench/phones.py: each phone asks for the apparatus page, waits, asks again; gzip; its connection kept while the server keeps it)"
  echo
  echo "| database | gymnasts | phones | every | answers/s | expected/s | p50 ms | p99 ms | max ms | errors | peak RSS MB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  awk '{ printf "| %s | %s | %s | %s s | %s | %s | %s | %s | %s | %s | %.1f |\n", ($1 == "pg" ? "PostgreSQL" : "SQLite"),
         $2, $3, $4, $5, $6, $7, $8, $9, $10, $11 / 1024 }' "$DIR/phones.tsv"
  echo
fi

if [ -s "$DIR/idle.tsv" ]; then
  echo "### Stalled connections (bench/idle_connections.py: silent and slowloris connections held, reopened when dropped; a probe asks for the apparatus page every 0.5 s on a new connection)"
  echo
  echo "| database | gymnasts | silent | slowloris | probes | answered | p50 ms | p99 ms | max ms | held (min) | server threads | server RSS MB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  awk '{ printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", ($1 == "pg" ? "PostgreSQL" : "SQLite"),
         $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12 }' "$DIR/idle.tsv"
  echo
fi

echo "### Targets"
echo
echo "| database | target | worst case | result |"
echo "|---|---|---|---|"
awk -v backends="$BACKENDS" '
  function verdict(ok) { return ok ? "met" : "**not met**" }
  function label(k,   p) { split(k, p, " "); return p[2] " gymnasts, " p[3] }
  FILENAME ~ /nginx.tsv$/ { ng[$1 " " $2 " " $3] = $4; next }
  FILENAME ~ /changing.tsv$/ { ch[$1 " " $2 " " $3] = $4; chbad[$1 " " $2 " " $3] = $7 + $8; next }
  FILENAME ~ /fresh.tsv$/ { k = $1 " " $2 " " $3; frmed[k] = $4; selmed[k] = $5; rl[k] = $6; fr[k] = $7; sel[k] = $8; next }
  FILENAME ~ /rss.tsv$/ { if ($4 > rss[$1]) rss[$1] = $4; next }
  FILENAME ~ /phones.tsv$/ { ph[$1] = $0; next }
  FILENAME ~ /idle.tsv$/ { idle[$1] = $0; next }
  FILENAME ~ /gzip.tsv$/ { gzn[$1]++; if ($7 >= gzp[$1]) { gzp[$1] = $7; gzw[$1] = $2 " gymnasts, " $3 }; gzbad[$1] += $8 + $9; next }
  { k = $1 " " $2 " " $3; rps[k] = $7; p99[k] = $9; bad[k] = $10 + $11; owner[k] = $1 }
  END {
    nb = split(backends, bs, " ")
    for (b = 1; b <= nb; b++) {
      be = bs[b]; name = (be == "pg" ? "PostgreSQL" : "SQLite")
      minr = 1e9; minc = 1e9; maxp = 0; maxf = 0; maxfm = 0; nbad = 0; wr = wc = wp = wf = wfm = "-"
      for (k in owner) {
        if (owner[k] != be) continue
        base = ng[k] + 0
        if (base > 0) {
          if (rps[k] / base < minr) { minr = rps[k] / base; wr = label(k) }
          if ((k in ch) && ch[k] / base < minc) { minc = ch[k] / base; wc = label(k) }
        }
        if (p99[k] > maxp) { maxp = p99[k]; wp = label(k) }
        if (sel[k] > 0 && fr[k] / sel[k] > maxf) { maxf = fr[k] / sel[k]; wf = label(k) }
        if (selmed[k] > 0 && frmed[k] / selmed[k] > maxfm) { maxfm = frmed[k] / selmed[k]; wfm = label(k) }
        nbad += bad[k] + chbad[k]
      }
      printf "| %s | database unchanged: every page kind >= nginx | %.2f (%s) | %s |\n", name, minr, wr, verdict(minr >= 1.0 && minr < 1e9)
      printf "| %s | database unchanged: p99 <= 20 ms at 50 connections | %.1f ms (%s) | %s |\n", name, maxp, wp, verdict(maxp <= 20)
      if (gzn[be] > 0)
        printf "| %s | gzip clients, database unchanged: p99 <= 20 ms at 50 connections | %.1f ms (%s) | %s |\n", name, gzp[be], gzw[be], verdict(gzp[be] <= 20 && gzbad[be] == 0)
      printf "| %s | database changing 10 routines/s: >= 25%% of nginx | %.2f (%s) | %s |\n", name, minc, wc, verdict(minc >= 0.25 && minc < 1e9)
      printf "| %s | no non-2xx answers or socket errors | %d | %s |\n", name, nbad, verdict(nbad == 0)
      printf "| %s | one fresh page <= 3x one select of the meet gymnast rows (minima) | %.2fx (%s); medians: %.2fx (%s) | %s |\n", name, maxf, wf, maxfm, wfm, verdict(maxf > 0 && maxf <= 3)
      if (be == "sqlite") {
        worst = -1; wg = "-"
        for (k in fr) {
          split(k, p, " ")
          if (p[1] != be || (p[2] != 300 && p[2] != 1000) || p[3] !~ /^(apparatus|AA|meet|team)$/ || selmed[k] <= 0) continue
          if (frmed[k] / selmed[k] > worst) { worst = frmed[k] / selmed[k]; wg = label(k) }
        }
        if (worst >= 0)
          printf "| %s | 300 and 1,000 gymnasts, apparatus/AA/meet/team: one fresh page <= 2x one select (medians) | %.2fx (%s) | %s |\n", name, worst, wg, verdict(worst <= 2)
      }
      worst = -1; wg = ""
      for (k in fr) {
        split(k, p, " ")
        if (p[1] != be || p[2] != 5000) continue
        small = be " 1000 " p[3]
        if (!(small in fr) || fr[small] <= 0 || rl[small] <= 0) continue
        g = (fr[k] / fr[small]) / (rl[k] / rl[small])
        if (g > worst) { worst = g; wg = sprintf("%s: time x%.1f, rows x%.1f", p[3], fr[k] / fr[small], rl[k] / rl[small]) }
      }
      if (worst >= 0)
        printf "| %s | 1,000 -> 5,000 gymnasts: fresh-page time (minima) grows no faster than rows listed | %.2f (%s) | %s |\n", name, worst, wg, verdict(worst <= 1)
      printf "| %s | peak RSS <= 150 MB under the 50-connection load | %.1f MB | %s |\n", name, rss[be] / 1024, verdict(rss[be] > 0 && rss[be] <= 150 * 1024)
      if (be in idle) {
        split(idle[be], f, " ")
        printf "| %s | %s silent + %s slowloris connections: every probe answered, p99 <= 50 ms | %s of %s, p99 %s ms | %s |\n", name, f[3], f[4], f[6], f[5], f[8], verdict(f[5] > 0 && f[6] == f[5] && f[8] <= 50)
      }
      if (be in ph) {
        split(ph[be], f, " ")
        printf "| %s | %s phones every %s s (a hall of phones): >= 95%% answered, no errors | %s of %s answers/s, p99 %s ms, %s errors | %s |\n", name, f[3], f[4], f[5], f[6], f[8], f[10], verdict(f[5] >= 0.95 * f[6] && f[10] == 0)
      }
    }
  }' "$DIR/nginx.tsv" "$DIR/changing.tsv" "$DIR/fresh.tsv" "$DIR/rss.tsv" "$DIR/phones.tsv" "$DIR/idle.tsv" "$DIR/gzip.tsv" "$DIR/static.tsv"
echo
