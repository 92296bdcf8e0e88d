#!/usr/bin/env bash
# Starts or stops the throwaway PostgreSQL cluster used by one test run.
#   test-pg.sh start STATE_DIR   -> writes STATE_DIR/conninfo
#   test-pg.sh stop STATE_DIR
set -euo pipefail
action=${1:?start|stop}
state=${2:?state dir}
PGBIN=/usr/lib/postgresql/15/bin
mkdir -p "$state"

as_postgres() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$action" in
start)
  [ -x "$PGBIN/initdb" ] || { echo "PostgreSQL 15 binaries missing in $PGBIN: run scripts/install-deps.sh" >&2; exit 1; }
  if [ -f "$state/datadir" ] && [ -d "$(cat "$state/datadir")" ]; then "$0" stop "$state" || true; fi
  dir=$(mktemp -d /tmp/galvora-pg.XXXXXX)
  chmod 755 "$dir"
  [ "$(id -u)" = 0 ] && chown postgres:postgres "$dir"
  as_postgres "$PGBIN/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  # A free port near a random base. Another cluster starting at the same moment may take the
  # same port between the probe and the bind: then try again elsewhere.
  started=
  for attempt in 1 2 3 4 5; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM + $$) % 20000 ))
    while (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; do port=$((port + 1)); done
    if as_postgres "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300" start >/dev/null; then
      started=1
      break
    fi
    grep -q "could not create any TCP/IP sockets" "$dir/server.log" || break
  done
  [ -n "$started" ] || { cat "$dir/server.log" >&2; exit 1; }
  echo "$dir" > "$state/datadir"
  echo "host=$dir port=$port user=postgres dbname=postgres" > "$state/conninfo"
  echo "PostgreSQL test cluster on port $port ($dir)"
  ;;
stop)
  if [ -f "$state/datadir" ]; then
    dir=$(cat "$state/datadir")
    if [ -d "$dir/data" ]; then
      as_postgres "$PGBIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir" "$state/datadir" "$state/conninfo"
  fi
  ;;
*) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
