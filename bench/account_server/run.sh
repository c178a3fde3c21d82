#!/usr/bin/env bash
# vorlend-server under load from simulated stations (account_server_load: thousands of HTTPS
# connections in one process), SQLite and PostgreSQL side by side in one run. PostgreSQL is a
# throw-away cluster of this run's own (scripts/lib/postgres.sh: Unix socket, fsync on).
#
#   run.sh          the table: 100, 1,000 and 3,000 stations each booking every second (sixty
#                   times the real rate), for both backends; group commit off at 1,000; and 100
#                   stations booking back to back, with and without group commit
#   run.sh fault    1,000 stations while the server is killed (SIGKILL) five times and restarted;
#                   then every account's acknowledged totals against its credit, and verify
#   run.sh soak     1,000 stations for 10 minutes: the server's memory, first minute and last
#
# Environment: SECONDS_PER_RUN (measured seconds of each table run, default 30), COUNTS
# (default "100 1000 3000"), BACKENDS (default "sqlite postgresql"; soak: "sqlite"), THREADS
# (the generator's, default 2). The SQLite file and the cluster live under /tmp: put it on the
# disk you want measured, since every commit waits for it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
what=${1:-table}
seconds=${SECONDS_PER_RUN:-30}
counts=${COUNTS:-100 1000 3000}
threads=${THREADS:-2}
if [ "$what" = soak ]; then backends=${BACKENDS:-sqlite}; else backends=${BACKENDS:-sqlite postgresql}; fi

"$root/scripts/install-deps"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target vorlend-server account_server_load >/dev/null
build="$root/build/bench"
server="$build/server/vorlend-server"
load="$build/bench/account_server/account_server_load"
source "$root/scripts/lib/postgres.sh"

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  postgres_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
ulimit -n 65536 2>/dev/null || ulimit -n 8192 2>/dev/null || true
export VORLEND_PASSWORD=bench-admin-password
admin="bench:$VORLEND_PASSWORD"
results="$work/results.txt"
: >"$results"

# A fresh server for one backend: its folder, its database, an admin. Sets dir and db.
make_server() {
  dir="$work/$1"
  db=()
  if [ "$1" = postgresql ]; then
    [ -n "${VORLEND_TEST_POSTGRES:-}" ] || postgres_start >/dev/null
    psql -X -q "$VORLEND_TEST_POSTGRES" -c "DROP DATABASE IF EXISTS vorlend_bench" -c \
      "CREATE DATABASE vorlend_bench"
    db=(--db "${VORLEND_TEST_POSTGRES/\/postgres\?//vorlend_bench?}")
  fi
  "$server" init --dir "$dir" "${db[@]}" --demo --name localhost >/dev/null
  "$server" operator add bench --role admin --dir "$dir" "${db[@]}" >/dev/null
  port=0
}

# Starts serve on $port (a free one the first time, the same one after) with options $@.
serve() {
  : >"$work/serve.out"
  "$server" serve --dir "$dir" "${db[@]}" --listen "127.0.0.1:$port" "$@" >"$work/serve.out" \
    2>>"$work/serve.log" &
  pid=$!
  for _ in $(seq 1 200); do grep -q '^listening on' "$work/serve.out" && break; sleep 0.05; done
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/serve.out")
  [ -n "$port" ] || { echo "the server did not start:" >&2; tail "$work/serve.log" >&2; exit 1; }
}

stop() {
  kill -TERM "$pid"
  wait "$pid" || true
  pid=""
}

# The stations and accounts, as many as the largest run needs.
make_stations() {
  "$load" --port "$port" --ca "$dir/ca.pem" --admin "$admin" --setup "$1" >"$work/stations.txt"
}

# CPU seconds used so far by the cluster's processes (all named postgres), 0 without one.
postgres_cpu() {
  local ticks=0 stat
  for stat in /proc/[0-9]*/stat; do
    read -r line <"$stat" 2>/dev/null || continue
    case "$line" in
    *"(postgres)"*) set -- ${line##*) }; ticks=$((ticks + ${12} + ${13})) ;;
    esac
  done
  echo "$ticks $(getconf CLK_TCK)" | awk '{ printf "%.2f", $1 / $2 }'
}

# One load run; its RESULT (and RECONCILE) line goes to the results with the given labels. The
# database's CPU is over the whole run (connecting and closing included), in % of one core.
measure() {
  local labels=$1
  shift
  local out from to start
  from=$(postgres_cpu)
  start=$(date +%s.%N)
  out=$("$load" --port "$port" --ca "$dir/ca.pem" --stations "$work/stations.txt" \
    --threads "$threads" --server-pid "$pid" "$@" || true)
  to=$(postgres_cpu)
  labels="$labels db_cpu_pct=$(echo "$from $to $start $(date +%s.%N)" |
    awk '{ v = 100 * ($2 - $1) / ($4 - $3); if (v < 0) v = 0; printf "%.0f", v }')"
  echo "$out" | grep '^RESULT' | sed "s/^RESULT/RESULT $labels/" | tee -a "$results"
  echo "$out" | grep '^RECONCILE' | sed "s/^RECONCILE/RECONCILE $labels/" | tee -a "$results" \
    || true
}

largest=0
for n in $counts; do [ "$n" -gt "$largest" ] && largest=$n; done

case "$what" in
table)
  for backend in $backends; do
    make_server "$backend"
    serve
    make_stations "$largest"
    for n in $counts; do
      measure "backend=$backend mode=group-commit load=every-second" --limit "$n" \
        --seconds "$seconds" --every 1 --bookings 0
    done
    stop
    serve --no-group-commit
    measure "backend=$backend mode=no-group-commit load=every-second" --limit 1000 \
      --seconds "$seconds" --every 1 --bookings 0
    measure "backend=$backend mode=no-group-commit load=back-to-back" --limit 100 \
      --seconds 10 --every 0 --bookings 20
    stop
    serve
    measure "backend=$backend mode=group-commit load=back-to-back" --limit 100 \
      --seconds 10 --every 0 --bookings 20
    stop
    "$server" verify --dir "$dir" "${db[@]}"
  done
  ;;
fault)
  for backend in $backends; do
    make_server "$backend"
    serve
    make_stations 1000
    "$load" --port "$port" --ca "$dir/ca.pem" --stations "$work/stations.txt" --threads \
      "$threads" --admin "$admin" --acks "$work/acks-$backend.txt" --seconds 60 --every 1 \
      --bookings 20 --ramp 5 >"$work/fault.out" || true &
    generator=$!
    sleep 9
    for kill in 1 2 3 4 5; do
      sleep 8
      kill -KILL "$pid"
      wait "$pid" 2>/dev/null || true
      echo "server killed ($kill of 5)"
      sleep 1
      serve
    done
    wait "$generator" || true
    sed "s/^\([A-Z]*\)/\1 backend=$backend mode=fault-run load=every-second/" "$work/fault.out" |
      tee -a "$results"
    stop
    "$server" verify --dir "$dir" "${db[@]}"
  done
  ;;
soak)
  for backend in $backends; do
    make_server "$backend"
    serve
    make_stations 1000
    measure "backend=$backend mode=soak load=every-second" --limit 1000 --seconds 600 \
      --every 1 --bookings 60
    stop
    "$server" verify --dir "$dir" "${db[@]}"
  done
  ;;
*)
  echo "usage: run.sh [table|fault|soak]" >&2
  exit 64
  ;;
esac

python3 - "$results" <<'PY'
import sys
rows = []
for line in open(sys.argv[1]):
    kind, *pairs = line.split()
    rows.append((kind, dict(p.split("=", 1) for p in pairs if "=" in p)))
print()
print("%-10s %-16s %-13s %8s %11s %9s %9s %9s %8s %8s %8s %8s %8s" % (
    "backend", "mode", "load", "stations", "bookings/s", "p50 ms", "p99 ms", "max ms",
    "CPU %", "RSS MB", "db CPU %", "gen CPU %", "failed"))
for kind, r in rows:
    if kind == "RESULT":
        print("%-10s %-16s %-13s %8s %11s %9s %9s %9s %8s %8s %8s %8s %8s" % (
            r["backend"], r["mode"], r["load"], r["stations"], r["bookings_per_s"],
            r["book_p50_ms"], r["book_p99_ms"], r["book_max_ms"], r["server_cpu_pct"],
            r["server_rss_mb"], r.get("db_cpu_pct", "-"), r.get("generator_cpu_pct", "-"),
            r["failures"]))
for kind, r in rows:
    if kind == "RESULT" and r["mode"] == "soak":
        print("\n%s soak: server RSS %s MB in the first minute, %s MB in the last" % (
            r["backend"], r["rss_first_min_mb"], r["rss_last_min_mb"]))
    if kind == "RECONCILE":
        print("\n%s %s: %s accounts, %s matched, %s lost, %s booked beyond what was acknowledged"
              % (r["backend"], r["mode"], r["accounts"], r["matched"], r["lost"],
                 r["booked_beyond_acknowledged"]))
PY
