#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the game server's tests: a fresh cluster in a temporary
# folder, owned by an unprivileged user (postgres itself refuses to run as root), listening on a
# loopback port only, with a random password.
#   eval "$(bash tools/pg-test-cluster.sh start)"   # exports SKEWER_TEST_POSTGRES_URL, PG_TEST_DIR
#   bash tools/pg-test-cluster.sh restart "$PG_TEST_DIR" [SECONDS_DOWN]   # the server tests' outage
#   bash tools/pg-test-cluster.sh stop "$PG_TEST_DIR"
set -euo pipefail
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] && [ -x "$bin/initdb" ] || { echo "PostgreSQL is not installed" >&2; exit 3; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "${1:-}" in
start)
  dir=$(mktemp -d /tmp/skewer-pg-XXXXXX)
  chmod 700 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 32)
  printf '%s\n' "$password" > "$dir/pw"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pw"
  as_owner "$bin/initdb" -D "$dir/data" -U skewer --pwfile="$dir/pw" -A scram-sha-256 -E UTF8 --no-locale >"$dir/initdb.log" 2>&1
  rm -f "$dir/pw"
  # A free loopback port: one that nobody answers on, tried again when the start fails.
  started=""
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
         -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=200" start >/dev/null; then
      started=1
      break
    fi
  done
  [ -n "$started" ] || { echo "the PostgreSQL cluster did not start; see $dir/server.log" >&2; exit 1; }
  echo "$port" > "$dir/port"
  echo "export PG_TEST_DIR='$dir'"
  echo "export SKEWER_TEST_POSTGRES_URL='postgresql://skewer:$password@127.0.0.1:$port/postgres'"
  ;;
restart)
  # A fast stop (every connection ends), a pause, and a start on the same port.
  dir=${2:?the cluster folder}
  down=${3:-0}
  port=$(cat "$dir/port")
  as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  sleep "$down"
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=200" start >/dev/null
  ;;
stop)
  dir=${2:?the cluster folder}
  as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start | restart DIR [SECONDS_DOWN] | stop DIR" >&2; exit 2 ;;
esac
