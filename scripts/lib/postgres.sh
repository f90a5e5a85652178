# Starts a throw-away PostgreSQL server on a loopback port for the tests.
# pg_start exports REC_TEST_PG_URL; pg_stop stops the server and removes its files.

pg_bin() { ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1; }

pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

pg_start() {
  local bin; bin=$(pg_bin)
  if [ -z "$bin" ]; then echo "postgres: server binaries not found" >&2; return 1; fi
  PG_DIR=$(mktemp -d /tmp/rec-pg.XXXXXX)
  if [ "$(id -u)" -eq 0 ]; then chown postgres "$PG_DIR"; fi
  # Passwords are checked (SCRAM), as on a real server: a wrong password really fails.
  local password; password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  printf '%s\n' "$password" >"$PG_DIR/pwfile"
  if [ "$(id -u)" -eq 0 ]; then chown postgres "$PG_DIR/pwfile"; fi
  pg_as_owner "$bin/initdb" -D "$PG_DIR/data" -U postgres --auth=scram-sha-256 --pwfile="$PG_DIR/pwfile" -E UTF8 --locale=C.UTF-8 \
    >"$PG_DIR/initdb.log" 2>&1 || { cat "$PG_DIR/initdb.log" >&2; return 1; }
  rm -f "$PG_DIR/pwfile"
  local port
  for port in $(seq 55432 55480); do
    if pg_as_owner "$bin/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 30 \
         -o "-p $port -k $PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null 2>&1; then
      PG_PORT=$port
      export REC_TEST_PG_URL="postgresql://postgres:$password@127.0.0.1:$port/postgres"
      echo "postgres: test server on 127.0.0.1:$port"
      return 0
    fi
  done
  cat "$PG_DIR/server.log" >&2
  return 1
}

pg_stop() {
  [ -n "${PG_DIR:-}" ] || return 0
  pg_as_owner "$(pg_bin)/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$PG_DIR"
  PG_DIR=
}
