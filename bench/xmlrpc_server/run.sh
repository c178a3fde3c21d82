#!/usr/bin/env bash
# Side-by-side benchmark of XML-RPC servers and clients on loopback, in one run:
#  - wrk with add.lua (keep-alive POSTs of sample.add) at 1, 16 and 256 connections against our
#    example server, xmlrpc-c's Abyss server and Python's xmlrpc.server, taking turns;
#  - calls per second of our client and of Python's client, each against our server.
# Prints requests/s and p99 latency per server, and the ratios to xmlrpc-c.
# Environment: DURATION (seconds per wrk run, default 8), CONNECTIONS (default "1 16 256").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
duration=${DURATION:-8}
connections=${CONNECTIONS:-"1 16 256"}

"$root/scripts/install-deps"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target xmlrpc-server xmlrpcc_abyss_server xmlrpc_client_calls >/dev/null
build="$root/build/bench"

source "$here/servers.sh"
ulimit -n 8192 2>/dev/null || true

start tarnwick "$build/examples/xmlrpc-server" --port 0
start xmlrpcc "$build/bench/xmlrpc_server/xmlrpcc_abyss_server"
start python python3 "$here/python_server.py"

servers="tarnwick xmlrpcc python"
for s in $servers; do
  port_var="port_$s"
  python3 -c "import sys, xmlrpc.client as x; sys.exit(x.ServerProxy('http://127.0.0.1:${!port_var}/RPC2').sample.add(2, 40) != 42)" \
    || { echo "$s does not answer sample.add" >&2; exit 1; }
done

results="$work/results.txt"
for c in $connections; do
  for s in $servers; do
    port_var="port_$s"
    line=$(wrk -t1 -c"$c" -d"${duration}s" --timeout 10s -s "$here/add.lua" \
           "http://127.0.0.1:${!port_var}/RPC2" | grep '^RESULT')
    echo "server=$s connections=$c $line" | tee -a "$results"
  done
done

for client in tarnwick python; do
  if [ "$client" = tarnwick ]; then
    line=$("$build/bench/xmlrpc_server/xmlrpc_client_calls" 127.0.0.1 "$port_tarnwick" "$duration")
  else
    line=$(python3 "$here/python_client.py" 127.0.0.1 "$port_tarnwick" "$duration")
  fi
  echo "client=$client server=tarnwick $line" | tee -a "$results"
done

python3 - "$results" <<'PY'
import sys
rows = [dict(kv.split("=", 1) for kv in line.split() if "=" in kv) for line in open(sys.argv[1])]
servers = [r for r in rows if "server" in r and "client" not in r]
print()
print("%-12s %-10s %12s %10s %8s %14s %14s" % ("connections", "server", "requests/s", "p99 ms",
      "errors", "rps vs xmlrpc-c", "p99 vs xmlrpc-c"))
for c in sorted({int(r["connections"]) for r in servers}):
    base = next(r for r in servers if int(r["connections"]) == c and r["server"] == "xmlrpcc")
    for r in (r for r in servers if int(r["connections"]) == c):
        print("%-12d %-10s %12.0f %10.3f %8s %14.2f %14.2f" % (
            c, r["server"], float(r["rps"]), int(r["p99_us"]) / 1000.0, r["errors"],
            float(r["rps"]) / float(base["rps"]), int(r["p99_us"]) / max(1, int(base["p99_us"]))))
clients = {r["client"]: float(r["rate"]) for r in rows if "client" in r}
print()
print("client calls/s against our server: tarnwick %.0f, python %.0f, ratio %.2f" % (
      clients["tarnwick"], clients["python"], clients["tarnwick"] / clients["python"]))
PY
