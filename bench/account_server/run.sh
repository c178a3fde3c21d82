#!/usr/bin/env bash
# vorlend-server with 100 stations at once, with and without group commit, side by side in one
# run: sessions opened and bookings a second, p50 and p99 of each. Each station opens a session
# on an account of its own, books BOOKINGS growing totals one after the other, closes it, again.
# Environment: DURATION (seconds per mode, default 10), STATIONS (default 100), BOOKINGS (per
# session, default 20). The database lives in a scratch folder under /tmp (TMPDIR): put it on
# the disk you want measured, since every commit waits for it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
duration=${DURATION:-10}
stations=${STATIONS:-100}
bookings=${BOOKINGS:-20}

"$root/scripts/install-deps"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target vorlend-server account_server_load >/dev/null
build="$root/build/bench"
server="$build/server/vorlend-server"
load="$build/bench/account_server/account_server_load"

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -n 8192 2>/dev/null || true

dir="$work/server"
"$server" init --dir "$dir" --demo --name localhost >/dev/null
for i in $(seq 1 "$stations"); do
  account=$((1000001000 + i))
  "$server" account add "$account" --plan 3 --dir "$dir" >/dev/null
  "$server" topup "$account" 1 1000000 --dir "$dir" >/dev/null
  echo "st$i $("$server" station add "st$i" --dir "$dir") $account"
done >"$work/stations.txt"

results="$work/results.txt"
for mode in group-commit no-group-commit; do
  options=()
  [ "$mode" = no-group-commit ] && options=(--no-group-commit)
  "$server" serve --dir "$dir" --listen 127.0.0.1:0 "${options[@]}" >"$work/serve.out" \
    2>"$work/serve.log" &
  pid=$!
  for _ in $(seq 1 100); do grep -q '^listening on' "$work/serve.out" && break; sleep 0.1; done
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/serve.out")
  [ -n "$port" ] || { echo "the server did not start:" >&2; cat "$work/serve.log" >&2; exit 1; }
  line=$("$load" "$port" "$dir/ca.pem" "$work/stations.txt" "$duration" "$bookings" | grep '^RESULT')
  echo "mode=$mode $line" | tee -a "$results"
  kill -TERM "$pid"
  wait "$pid"
  pid=""
done
"$server" verify --dir "$dir"

python3 - "$results" <<'PY'
import sys
rows = [dict(kv.split("=", 1) for kv in line.split() if "=" in kv) for line in open(sys.argv[1])]
print()
print("%-16s %9s %11s %11s %11s %12s %11s %11s" % ("mode", "stations", "opens/s", "open p50",
      "open p99", "bookings/s", "book p50", "book p99"))
for r in rows:
    print("%-16s %9s %11s %8s ms %8s ms %12s %8s ms %8s ms" % (
        r["mode"], r["stations"], r["opens_per_s"], r["open_p50_ms"], r["open_p99_ms"],
        r["bookings_per_s"], r["book_p50_ms"], r["book_p99_ms"]))
g, n = rows
print("\ngroup commit: %.1fx the bookings a second of a commit per call"
      % (float(g["bookings_per_s"]) / float(n["bookings_per_s"])))
PY
