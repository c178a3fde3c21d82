# Sourced by scripts that need a PostgreSQL server of their own: a throw-away cluster in a
# temporary folder, reached through a Unix socket only (no TCP port is opened), with fsync on.
#
#   source scripts/lib/postgres.sh
#   postgres_start          # sets VORLEND_TEST_POSTGRES to the superuser's connection URI
#   ...                     # e.g. ctest, with that variable in the environment
#   postgres_stop           # stops the cluster and removes its folder (safe to call twice)
#
# initdb refuses to run as root, so under root the cluster belongs to the "postgres" user (the
# Debian package makes it) and the folder is made that user's; otherwise it is the caller's.

_postgres_dir=""

# The folder of the newest installed server's programs (Debian puts them off the PATH).
_postgres_bin() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$bin" ] && command -v initdb >/dev/null; then bin=$(dirname "$(command -v initdb)"); fi
  [ -n "$bin" ] && [ -x "$bin/initdb" ] || { echo "postgres.sh: no initdb found (install postgresql)" >&2; return 1; }
  echo "$bin"
}

# Runs a command as the cluster's owner.
_postgres_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

postgres_start() {
  local bin
  bin=$(_postgres_bin) || return 1
  # Under /tmp, not $TMPDIR: the owner must reach the folder, and a socket path has a short limit.
  _postgres_dir=$(mktemp -d /tmp/vorlend-pg.XXXXXX) || return 1
  chmod 0755 "$_postgres_dir"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$_postgres_dir"
  if ! _postgres_as_owner "$bin/initdb" -D "$_postgres_dir/data" -U vorlend_test --auth=trust \
      -E UTF8 --locale=C.UTF-8 >"$_postgres_dir/initdb.log" 2>&1; then
    cat "$_postgres_dir/initdb.log" >&2
    postgres_stop
    return 1
  fi
  cat >>"$_postgres_dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$_postgres_dir'
fsync = on
synchronous_commit = on
CONF
  if ! _postgres_as_owner "$bin/pg_ctl" -D "$_postgres_dir/data" -l "$_postgres_dir/server.log" \
      -w -t 60 start >/dev/null; then
    cat "$_postgres_dir/server.log" >&2
    postgres_stop
    return 1
  fi
  export VORLEND_TEST_POSTGRES="postgresql:///postgres?host=$_postgres_dir&user=vorlend_test"
  echo "postgres.sh: cluster up at $_postgres_dir (VORLEND_TEST_POSTGRES=$VORLEND_TEST_POSTGRES)"
}

postgres_stop() {
  [ -n "$_postgres_dir" ] || return 0
  local bin
  if [ -f "$_postgres_dir/data/postmaster.pid" ] && bin=$(_postgres_bin); then
    _postgres_as_owner "$bin/pg_ctl" -D "$_postgres_dir/data" -m fast -w stop >/dev/null || true
  fi
  rm -rf "$_postgres_dir"
  _postgres_dir=""
  unset VORLEND_TEST_POSTGRES
}

# Stops the cluster as a crash would (every process ends at once, no shutdown checkpoint: the
# next start replays the write-ahead log), then starts it again.
postgres_crash_restart() {
  [ -n "$_postgres_dir" ] || { echo "postgres.sh: no cluster to crash" >&2; return 1; }
  local bin
  bin=$(_postgres_bin) || return 1
  _postgres_as_owner "$bin/pg_ctl" -D "$_postgres_dir/data" -m immediate -w stop >/dev/null
  _postgres_as_owner "$bin/pg_ctl" -D "$_postgres_dir/data" -l "$_postgres_dir/server.log" \
    -w -t 60 start >/dev/null
}
