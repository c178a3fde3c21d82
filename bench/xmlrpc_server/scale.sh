#!/usr/bin/env bash
# Scale benchmark of our XML-RPC server, side by side in one run with the last release of it
# (commit b62c5e6, built from `git archive` in a scratch folder) and with nginx answering the same
# 121-byte body:
#  - median and p99 of sample.add with 0, 1,000 and 10,000 idle connections open, and the time
#    to open those connections (each answered once);
#  - requests/s of wrk at 16 keep-alive connections, the three servers taking turns, twice.
# Prints every figure and the ratios. Environment: DURATION (seconds per wrk run, default 8),
# CALLS (timed calls per idle count, default 2000), IDLE (default "0 1000 10000"),
# RELEASE (commit of the last release, default b62c5e6).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
duration=${DURATION:-8}
calls=${CALLS:-2000}
idle_counts=${IDLE:-"0 1000 10000"}
release=${RELEASE:-b62c5e6}

"$root/scripts/install-deps" "$root/scripts/deps/bench/xmlrpc-scale.txt"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target xmlrpc-server xmlrpc_idle_calls >/dev/null
build="$root/build/bench"

source "$here/servers.sh"
# Both ends of 10,000 connections, each in its own process.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
[ "$(ulimit -n)" -ge 10300 ] || { echo "needs 10,300 descriptors, the limit is $(ulimit -n)" >&2; exit 1; }

echo "-- building the last release ($release) in a scratch folder"
mkdir -p "$work/release"
git -C "$root" archive "$release" | tar -x -C "$work/release"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$work/release" -B "$work/release/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVORLEND_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$work/release/build" -j "$(nproc)" --target xmlrpc-server >/dev/null

start ours "$build/examples/xmlrpc-server" --port 0
start release "$work/release/build/examples/xmlrpc-server" --port 0

# nginx, one worker like our one thread, answering every POST with sample.add's answer.
port_nginx=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$port_nginx;
    location / {
      default_type text/xml;
      return 200 "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value><i4>42</i4></value>\r\n</param></params></methodResponse>\r\n";
    }
  }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx.err" &
pids+=($!)
for _ in $(seq 1 100); do
  curl_ok=$(python3 -c "import urllib.request as u; print(len(u.urlopen(u.Request('http://127.0.0.1:$port_nginx/RPC2', data=b'x')).read()))" 2>/dev/null || true)
  [ "$curl_ok" = 121 ] && break
  sleep 0.1
done
[ "$curl_ok" = 121 ] || { echo "nginx does not answer 121 bytes" >&2; cat "$work/nginx.err" >&2; exit 1; }

for s in ours release; do
  port_var="port_$s"
  python3 -c "import sys, xmlrpc.client as x; sys.exit(x.ServerProxy('http://127.0.0.1:${!port_var}/RPC2').sample.add(2, 40) != 42)" \
    || { echo "$s does not answer sample.add" >&2; exit 1; }
done

results="$work/results.txt"
echo "-- sample.add with idle connections open (command: xmlrpc_idle_calls 127.0.0.1 PORT IDLE $calls)"
for n in $idle_counts; do
  for s in ours release; do
    port_var="port_$s"
    line=$("$build/bench/xmlrpc_server/xmlrpc_idle_calls" 127.0.0.1 "${!port_var}" "$n" "$calls")
    echo "server=$s $line" | tee -a "$results"
    sleep 1  # the server closes the connections that just went away
  done
done

echo "-- wrk -t1 -c16 -d${duration}s -s add.lua, taking turns"
for round in 1 2; do
  for s in ours release nginx; do
    port_var="port_$s"
    line=$(wrk -t1 -c16 -d"${duration}s" --timeout 10s -s "$here/add.lua" \
           "http://127.0.0.1:${!port_var}/RPC2" | grep '^RESULT')
    echo "server=$s round=$round $line" | tee -a "$results"
  done
done

python3 - "$results" <<'PY'
import sys
rows = [dict(kv.split("=", 1) for kv in line.split() if "=" in kv) for line in open(sys.argv[1])]
idle = [r for r in rows if "idle" in r]
def get(server, n):
    return next(r for r in idle if r["server"] == server and r["idle"] == str(n))
print()
print("%-8s %-8s %10s %10s %10s %16s %16s" % ("idle", "server", "open s", "median us", "p99 us",
      "median vs idle 0", "median vs release"))
for n in sorted({int(r["idle"]) for r in idle}):
    for s in ("ours", "release"):
        r = get(s, n)
        base = get(s, 0) if any(x["idle"] == "0" for x in idle) else r
        print("%-8d %-8s %10s %10s %10s %16.2f %16.2f" % (n, s, r["open_s"], r["median_us"], r["p99_us"],
              float(r["median_us"]) / float(base["median_us"]),
              float(r["median_us"]) / float(get("release", n)["median_us"])))
wrk = [r for r in rows if "rps" in r]
rps = {s: sum(float(r["rps"]) for r in wrk if r["server"] == s) / max(1, sum(1 for r in wrk if r["server"] == s))
       for s in ("ours", "release", "nginx")}
print()
print("requests/s at 16 connections (mean of the rounds): ours %.0f, release %.0f, nginx %.0f" % (
      rps["ours"], rps["release"], rps["nginx"]))
print("ratios: ours/release %.2f, ours/nginx %.2f, release/nginx %.2f" % (
      rps["ours"] / rps["release"], rps["ours"] / rps["nginx"], rps["release"] / rps["nginx"]))
PY
