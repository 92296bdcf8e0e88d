#!/usr/bin/env bash
# Starts or stops the throwaway PostgreSQL clusters used by the tests.
#   test-pg.sh start STATE_DIR                   -> a primary; writes STATE_DIR/conninfo
#   test-pg.sh standby PRIMARY_STATE STATE_DIR   -> a hot standby of that primary, streaming from it
#   test-pg.sh pause STATE_DIR                   -> stops the server as an operator would, keeping its data
#   test-pg.sh resume STATE_DIR                  -> starts it again on the same port
#   test-pg.sh stop STATE_DIR                    -> stops the server and removes its data
# Every cluster listens on 127.0.0.1 only and has a socket folder of its own.
set -euo pipefail
action=${1:?start|standby|pause|resume|stop}
PGBIN=/usr/lib/postgresql/15/bin
if [ "$action" = standby ]; then
  primary_state=${2:?primary state dir}
  state=${3:?state dir}
else
  state=${2:?state dir}
fi
mkdir -p "$state"

as_postgres() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# Starts the server of folder $1 on port $2 (pg_ctl's status is returned).
start_server() {
  as_postgres "$PGBIN/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 30 \
    -o "-p $2 -k $1 -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300" start >/dev/null
}

# Starts the server of folder $1 on a free port near a random base; prints the port. The ports
# lie below the system's range for outgoing connections (32768 and up), so that a client's
# connection never holds the port of a server stopped for a moment. Another cluster starting at
# the same moment may take the same port between the probe and the bind: then it tries again
# elsewhere.
start_on_free_port() {
  local attempt port
  for attempt in 1 2 3 4 5; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM + $$) % 12000 ))
    while (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; do port=$((port + 1)); done
    if start_server "$1" "$port"; then
      echo "$port"
      return 0
    fi
    grep -q "could not create any TCP/IP sockets" "$1/server.log" || break
  done
  cat "$1/server.log" >&2
  return 1
}

new_folder() {
  local dir
  dir=$(mktemp -d /tmp/galvora-pg.XXXXXX)
  chmod 755 "$dir"
  [ "$(id -u)" = 0 ] && chown postgres:postgres "$dir"
  echo "$dir"
}

record() {  # folder port
  echo "$1" > "$state/datadir"
  echo "$2" > "$state/port"
  echo "host=$1 port=$2 user=postgres dbname=postgres" > "$state/conninfo"
}

case "$action" in
start)
  [ -x "$PGBIN/initdb" ] || { echo "PostgreSQL 15 binaries missing in $PGBIN: run scripts/install-deps.sh" >&2; exit 1; }
  if [ -f "$state/datadir" ] && [ -d "$(cat "$state/datadir")" ]; then "$0" stop "$state" || true; fi
  dir=$(new_folder)
  as_postgres "$PGBIN/initdb" --no-sync -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  port=$(start_on_free_port "$dir")
  record "$dir" "$port"
  echo "PostgreSQL test cluster on port $port ($dir)"
  ;;
standby)
  if [ -f "$state/datadir" ] && [ -d "$(cat "$state/datadir")" ]; then "$0" stop "$state" || true; fi
  primary_port=$(cat "$primary_state/port")
  dir=$(new_folder)
  # -R writes the streaming settings; the slot keeps the primary's WAL while the standby is down.
  slot="standby_$$_$RANDOM"
  as_postgres "$PGBIN/pg_basebackup" -h 127.0.0.1 -p "$primary_port" -U postgres -D "$dir/data" \
    -R -C -S "$slot" -X stream -c fast --no-sync >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
  port=$(start_on_free_port "$dir")
  record "$dir" "$port"
  echo "PostgreSQL test standby on port $port ($dir), streaming from port $primary_port"
  ;;
pause)
  as_postgres "$PGBIN/pg_ctl" -D "$(cat "$state/datadir")/data" -m fast -w stop >/dev/null
  ;;
resume)
  dir=$(cat "$state/datadir")
  start_server "$dir" "$(cat "$state/port")" || { cat "$dir/server.log" >&2; exit 1; }
  ;;
stop)
  if [ -f "$state/datadir" ]; then
    dir=$(cat "$state/datadir")
    if [ -d "$dir/data" ]; then
      as_postgres "$PGBIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir" "$state/datadir" "$state/conninfo" "$state/port"
  fi
  ;;
*) echo "usage: $0 start|standby|pause|resume|stop [PRIMARY_STATE] STATE_DIR" >&2; exit 2 ;;
esac
