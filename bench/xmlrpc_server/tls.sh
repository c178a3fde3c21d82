#!/usr/bin/env bash
# TLS benchmark of our XML-RPC server, side by side in one run with nginx answering the same
# 121-byte body: wrk with add.lua (keep-alive POSTs of sample.add) against our example server
# with --cert/--key and against nginx with the same certificate and key, then the same two over
# plain HTTP, taking turns, ROUNDS times. nginx has one worker like our one thread, and keeps a
# connection for every request of the run (as we do), so that no side pays extra handshakes.
# Prints every figure and the ratios ours/nginx over TLS and over plain HTTP.
# Environment: DURATION (seconds per wrk run, default 8), CONNECTIONS (default 16), ROUNDS
# (default 2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
duration=${DURATION:-8}
connections=${CONNECTIONS:-16}
rounds=${ROUNDS:-2}

"$root/scripts/install-deps" "$root/scripts/deps/bench/xmlrpc-tls.txt"
cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target xmlrpc-server >/dev/null
build="$root/build/bench"

source "$here/servers.sh"
ulimit -n 8192 2>/dev/null || true

# The test CA's server certificate (names 127.0.0.1): an EC P-256 key, as a server would have.
mkdir -p "$work/ca"
sh "$root/tests/xmlrpc/transport/make-test-ca.sh" "$work/ca"
cert="$work/ca/server.pem"
key="$work/ca/server.key"

start ours_tls "$build/examples/xmlrpc-server" --port 0 --cert "$cert" --key "$key"
start ours_plain "$build/examples/xmlrpc-server" --port 0

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port_nginx_tls=$(free_port)
port_nginx_plain=$(free_port)
mkdir -p "$work/nginx"
answer='"<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value><i4>42</i4></value>\r\n</param></params></methodResponse>\r\n"'
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 100000000;
  keepalive_timeout 300s;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  ssl_protocols TLSv1.2 TLSv1.3;
  ssl_certificate $cert;
  ssl_certificate_key $key;
  server {
    listen 127.0.0.1:$port_nginx_tls ssl;
    listen 127.0.0.1:$port_nginx_plain;
    location / {
      default_type text/xml;
      return 200 $answer;
    }
  }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx.err" &
pids+=($!)

# Every server answers before any is measured: sample.add, and nginx's 121 bytes.
check() {  # URL WHAT
  python3 - "$1" "$2" "$work/ca/ca.pem" <<'PY'
import ssl, sys, time, urllib.request, xmlrpc.client as x
url, what, ca = sys.argv[1:4]
context = ssl.create_default_context(cafile=ca)
for _ in range(100):
    try:
        if what == "add":
            ok = x.ServerProxy(url, context=context).sample.add(2, 40) == 42
        else:
            ok = len(urllib.request.urlopen(urllib.request.Request(url, data=b"x"),
                                            context=context).read()) == 121
        sys.exit(0 if ok else 1)
    except OSError:
        time.sleep(0.1)
sys.exit(1)
PY
}
check "https://127.0.0.1:$port_ours_tls/RPC2" add || { echo "ours (TLS) does not answer" >&2; exit 1; }
check "http://127.0.0.1:$port_ours_plain/RPC2" add || { echo "ours does not answer" >&2; exit 1; }
check "https://127.0.0.1:$port_nginx_tls/RPC2" bytes || { echo "nginx (TLS) does not answer 121 bytes" >&2; cat "$work/nginx.err" >&2; exit 1; }
check "http://127.0.0.1:$port_nginx_plain/RPC2" bytes || { echo "nginx does not answer 121 bytes" >&2; exit 1; }

results="$work/results.txt"
echo "-- wrk -t1 -c$connections -d${duration}s -s add.lua, taking turns"
for round in $(seq 1 "$rounds"); do
  for s in ours_tls nginx_tls ours_plain nginx_plain; do
    port_var="port_$s"
    scheme=http
    [ "${s%_tls}" != "$s" ] && scheme=https
    line=$(wrk -t1 -c"$connections" -d"${duration}s" --timeout 10s -s "$here/add.lua" \
           "$scheme://127.0.0.1:${!port_var}/RPC2" | grep '^RESULT')
    echo "server=$s round=$round $line" | tee -a "$results"
  done
done

python3 - "$results" <<'PY'
import sys
rows = [dict(kv.split("=", 1) for kv in line.split() if "=" in kv) for line in open(sys.argv[1])]
def mean(server, key):
    values = [float(r[key]) for r in rows if r["server"] == server]
    return sum(values) / len(values)
print()
print("%-12s %12s %10s %8s" % ("server", "requests/s", "p99 us", "errors"))
for s in ("ours_tls", "nginx_tls", "ours_plain", "nginx_plain"):
    print("%-12s %12.0f %10.0f %8.0f" % (s, mean(s, "rps"), mean(s, "p99_us"), mean(s, "errors")))
print()
print("ratios ours/nginx (requests/s, mean of the rounds): TLS %.2f, plain HTTP %.2f" % (
      mean("ours_tls", "rps") / mean("nginx_tls", "rps"),
      mean("ours_plain", "rps") / mean("nginx_plain", "rps")))
PY
