#!/usr/bin/env bash
# TLS of the Windows build (Schannel) under Wine: xmlrpc-call.exe (and a one-call client of the
# library for what the command line cannot say) against Python's XML-RPC server wrapped in TLS on
# loopback, with certificates of a test CA made here. Trust through the CA settings, the refusals
# and their messages, verification off, a body of many records, and a server that closes in the
# middle of its answer.
# Installs nothing: the packages are listed in scripts/deps/windows.txt and xmlrpc-net.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
source scripts/lib/wine.sh
source scripts/lib/step.sh
wine_on_xvfb "$0" "$@"

started=$(date +%s)
echo "-- cross-build (preset mingw): vorlend_tls_call, xmlrpc-call"
wine_build vorlend_tls_call xmlrpc-call
echo "-- new Wine prefix"
wine_fresh_prefix

# The certificates live inside the prefix, where the Windows programs find them as C:\tls.
certs=$WINEPREFIX/drive_c/tls
mkdir -p "$certs"
sh tests/xmlrpc/transport/make-test-ca.sh "$certs"
# A server certificate of the test CA whose dates are long past.
(
  cd "$certs"
  mkdir ca-db && : > ca-db/index.txt && echo 01 > ca-db/serial
  printf '%s\n' "[ca]" "default_ca = test" "[test]" "database = ca-db/index.txt" \
    "new_certs_dir = ca-db" "serial = ca-db/serial" "default_md = sha256" "policy = any" \
    "copy_extensions = copy" "[any]" "commonName = supplied" > ca-db/ca.cnf
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout expired.key \
    -out expired.csr -subj "/CN=Vorlend test server" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
  openssl ca -batch -config ca-db/ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr \
    -out expired.pem -startdate 20200101000000Z -enddate 20200201000000Z -notext 2>/dev/null
  mkdir folder && cp ca.pem folder/
)

# The servers read their standard input from a FIFO this script holds open: they end with it.
mkfifo "$certs/input"
exec 4<>"$certs/input"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
# Starts a server whose first line is "port N", and sets $port to N.
serve() {  # log command...
  local log=$1
  shift
  : > "$log"
  "$@" < "$certs/input" 4>&- > "$log" 2>&1 &
  pids+=($!)
  port=
  for _ in $(seq 300); do
    port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$log")
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "wine tls test: a server did not start: $(cat "$log")" >&2
  exit 1
}
peer() { serve "$certs/$1.log" python3 tests/xmlrpc/transport/python/peer_server.py --cert "$certs/$1.pem" --key "$certs/$1.key"; }
peer server; named=$port
peer name-only; name_only=$port
peer ip-only; ip_only=$port
peer expired; expired=$port
# Reads one request, then sends the start of an answer and closes: with a close-notify on the
# first connection, without one on the next.
serve "$certs/cut.log" python3 -c '
import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.create_server(("127.0.0.1", 0))
print("port", listener.getsockname()[1], flush=True)
for n in range(2):
    try:
        conn = ctx.wrap_socket(listener.accept()[0], server_side=True)
        request = b""
        while b"</methodCall>" not in request:
            chunk = conn.recv(65536)
            if not chunk:
                raise OSError("the client left before its request was complete")
            request += chunk
        print("negotiated", conn.version(), flush=True)
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-length: 1000\r\n\r\n<?xml version=\"1.0\"?><methodResponse><params>")
        if n == 0:
            conn.unwrap().close()  # waits for the client'"'"'s close-notify
        else:
            conn.close()
    except OSError as e:
        print("connection", n, "failed:", e, flush=True)
' "$certs/server.pem" "$certs/server.key"
cut=$port

failures=0
checks=0
# One call; its exit code and output (standard output and error together) as expected.
check() {  # what rc text program args...
  local what=$1 rc=$2 text=$3 out got=0
  shift 3
  out=$(timeout 60 wine "$@" 2>&1 | tr -d '\r') || got=$?
  if [ "$got" != "$rc" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAILED: $what: exit code $got, expected $rc with \"$text\"; output: $out" >&2
    failures=$((failures + 1))
  else
    echo "   ok: $what"
    checks=$((checks + 1))
  fi
}
x=$wine_build_dir/examples/xmlrpc-call.exe
# The CA folder setting and a body too large for a command line: the library called directly.
call=$wine_build_dir/tests/platform/win32/vorlend_tls_call.exe
ca='C:\tls\ca.pem'
refused='Error in XmlRpcClient::writeRequest: write error (certificate verification failed: '
cut_error='Error in XmlRpcClient::readResponse: EOF while reading response'
echo "-- calls over TLS"
check "trusted through --cacert" 0 "42" "$x" --cacert "$ca" "https://localhost:$named" add 20 22
check "by address, in the HOST PORT form" 0 "42" "$x" --cacert "$ca" --ssl 127.0.0.1 "$named" add 20 22
check "the server name goes out" 0 "localhost" "$x" --cacert "$ca" "https://localhost:$named" last_sni
check "trusted through the CA folder, three sessions" 0 "{hi}" "$call" --capath 'C:\tls\folder' --calls 3 localhost "$named" echo hi
check "not trusted by the system's store" 1 "${refused}unable to get local issuer certificate)." "$x" "https://localhost:$named" add 20 22
check "another CA" 1 "${refused}unable to get local issuer certificate)." "$x" --cacert 'C:\tls\other-ca.pem' "https://localhost:$named" add 20 22
check "wrong host name" 1 "${refused}hostname mismatch)." "$x" --cacert "$ca" "https://localhost:$ip_only" add 20 22
check "wrong address" 1 "${refused}IP address mismatch)." "$x" --cacert "$ca" "https://127.0.0.1:$name_only" add 20 22
check "expired" 1 "${refused}certificate has expired)." "$x" --cacert "$ca" "https://localhost:$expired" add 20 22
check "verification off: expired" 0 "42" "$x" --insecure "https://localhost:$expired" add 20 22
check "verification off: wrong host, untrusted" 0 "42" "$x" --insecure "https://localhost:$ip_only" add 20 22
check "a key is no CA file" 1 'Could not set up TLS (cannot load CA certificates from the file C:\tls\ca.key (no certificate in it)).' "$x" --cacert 'C:\tls\ca.key' "https://localhost:$named" add 20 22
check "1 MB echoed, many records each way" 0 "echoed 1048576 bytes" "$call" --cacert "$ca" --echo-bytes 1048576 localhost "$named" echo
check "cut after a close-notify" 1 "$cut_error" "$x" --cacert "$ca" "https://localhost:$cut" add 20 22
check "cut without a close-notify" 1 "$cut_error" "$x" --cacert "$ca" "https://localhost:$cut" add 20 22
echo "   protocol under this Wine: $(sed -n 's/^negotiated //p' "$certs/cut.log" | sort -u | tr '\n' ' ')"

[ "$failures" = 0 ] || { echo "wine tls test: $failures failed" >&2; exit 1; }
echo "wine tls step passed in $(($(date +%s) - started))s"
step_passed wine-tls "$checks"
